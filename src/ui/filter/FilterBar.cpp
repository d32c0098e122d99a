/*
 * Paints a clickable strip with the filter text on the left and an "Edit Filter" box on the right,
 * and emits Clicked on a left-button release anywhere inside it. Text and box turn grey when the
 * widget is disabled.
 */
#include "ui/filter/FilterBar.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/frame/UiFonts.h"

CFilterBar::CFilterBar(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setCursor(Qt::PointingHandCursor);
}

void CFilterBar::SetText(const QString& text) {
    text_ = text;
    update();
}

QRect CFilterBar::EditBoxRect() const {
    const int right = width();
    // A QRect made from two corner points includes both of them, so the box is 69 x 22. A bar 300
    // wide puts it at x 227 to 295.
    return QRect(QPoint(right - 73, 3), QPoint(right - 5, 24));
}

void CFilterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    p.setFont(UiFont(UiFontKind::FilterBar));
    p.setPen(isEnabled() ? QColor(Qt::black) : QColor(152, 152, 152));
    const QRect box = EditBoxRect();
    // The text is clipped 10 pixels short of the box; qMax keeps the width from going negative on
    // a narrow bar.
    p.drawText(QRect(6, 0, qMax(0, box.left() - 10), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               text_);
    p.fillRect(box, pal.color(QPalette::Light));
    p.setPen(pal.color(QPalette::Mid));
    // Shrinking by one pixel keeps the 1-pixel outline inside the filled box.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(isEnabled() ? QColor(Qt::black) : QColor(152, 152, 152));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Edit Filter"));
}

void CFilterBar::mouseReleaseEvent(QMouseEvent* event) {
    // A release that ends outside the strip, after the pointer was dragged off, emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
}
