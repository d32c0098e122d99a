/*
 * Holds the main window's children as plain pointers and positions them by fixed pixel offsets on
 * every resize. It paints the background and the status panel itself, asking figures_ for fresh
 * numbers on each paint. UpdatePanel and UpdateProgressArea repaint only the panel or its progress
 * area.
 */
#include "ui/frame/FrameClient.h"

#include <QPainter>
#include <QToolBar>

#include "ui/filter/FilterBar.h"
#include "ui/frame/BusyAnimation.h"
#include "ui/frame/LogPane.h"
#include "ui/list/QuickList.h"

CFrameClient::CFrameClient(FiguresSource figures, QWidget* parent) : QWidget(parent), figures_(std::move(figures)) {
    // paintEvent covers the whole area, so Qt may skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CFrameClient::SetChildren(QToolBar* toolbar, CFilterBar* filterBar, CBusyAnimation* busy, CQuickList* list,
                               CLogPane* log) {
    toolbar_ = toolbar;
    filterBar_ = filterBar;
    busy_ = busy;
    list_ = list;
    log_ = log;
    Layout();
}

void CFrameClient::UpdatePanel() { update(StatusPanelRect(height())); }

void CFrameClient::UpdateProgressArea() { update(StatusProgressArea(height())); }

void CFrameClient::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintClientBackground(p, palette(), width(), height());
    PaintStatusPanel(p, height(), figures_());
}

void CFrameClient::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// Children not yet set are skipped, so a resize arriving before SetChildren does no harm.
void CFrameClient::Layout() {
    const int cx = width();
    const int cy = height();
    if (toolbar_) toolbar_->setGeometry(0, 0, cx, 41);
    if (filterBar_) filterBar_->setGeometry(0, 43, cx, 28);
    // The list starts at y 76 and ends 105 pixels above the bottom; the log takes y from height
    // minus 96 to height minus 4. At height 650 the list spans 76 to 545 and the log 554 to 646.
    if (list_) list_->setGeometry(4, 76, cx - 8, cy - 181);
    if (busy_) busy_->move(12, cy - 47);
    if (log_) log_->setGeometry(kLogLeft, cy - 96, cx - kLogLeft - kLogRightMargin, 92);
}

int CFrameClient::MinimumReadableWidth() const {
    return kLogLeft + kLogRightMargin + (log_ ? log_->ReadableWidth() : 0);
}
