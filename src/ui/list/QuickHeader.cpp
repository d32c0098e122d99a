/*
 * Header view with demi-bold captions whose size hint is kBand pixels taller than usual; after the
 * normal drawing, paintEvent fills that extra strip along the bottom edge.
 */
#include "ui/list/QuickHeader.h"

#include <QPainter>

namespace {
constexpr int kBand = 4;
}

CQuickHeader::CQuickHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    setFont(f);
}

QSize CQuickHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.rheight() += kBand;
    return size;
}

void CQuickHeader::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    QPainter painter(viewport());
    painter.fillRect(0, viewport()->height() - kBand, viewport()->width(), kBand, QColor(233, 233, 233));
}
