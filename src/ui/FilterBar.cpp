/*
 * A clickable strip that paints a small funnel and one line of text. It repaints when SetText
 * changes the text and emits Clicked on a left-button release inside it.
 */
#include "ui/FilterBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CFilterBar::CFilterBar(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setCursor(Qt::PointingHandCursor);
}

void CFilterBar::SetText(const QString& text) {
    text_ = text;
    update();
}

void CFilterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A funnel before the text.
    QPainterPath funnel;
    // The funnel is drawn around the vertical centre, 12 px tall from cy - 6 to cy + 6 and
    // spanning x 8 to 20.
    const qreal cy = height() / 2.0;
    funnel.moveTo(8, cy - 6);
    funnel.lineTo(20, cy - 6);
    funnel.lineTo(15.5, cy);
    funnel.lineTo(15.5, cy + 6);
    funnel.lineTo(12.5, cy + 4);
    funnel.lineTo(12.5, cy);
    funnel.closeSubpath();
    p.setPen(QPen(QColor(60, 90, 140), 1));
    p.setBrush(QColor(120, 160, 220));
    p.drawPath(funnel);
    p.setPen(palette().color(QPalette::WindowText));
    // The text starts 28 px in, clear of the funnel's right edge at 20.
    p.drawText(rect().adjusted(28, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

void CFilterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
}
