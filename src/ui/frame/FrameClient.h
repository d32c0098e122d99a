#pragma once

#include <functional>

#include <QWidget>

#include "ui/frame/StatusPanel.h"

class QToolBar;
class CFilterBar;
class CQuickList;
class CLogPane;
class CBusyAnimation;

// The client area of the main window.  It paints the face colour, the etched
// lines and the status panel itself, and places its children by fixed
// offsets from its edges.
class CFrameClient : public QWidget {
    Q_OBJECT
public:
    using FiguresSource = std::function<StatusFigures()>;
    explicit CFrameClient(FiguresSource figures, QWidget* parent = nullptr);

    // Children, in the order the frame creates them.
    void SetChildren(QToolBar* toolbar, CFilterBar* filterBar, CBusyAnimation* busy, CQuickList* list, CLogPane* log);

    void UpdatePanel();
    void UpdateProgressArea();
    // The narrowest the area may be with the log still readable beside the
    // status panel.
    int MinimumReadableWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();

    // Where the log pane starts, right of the status panel, and the margin
    // right of it.
    static constexpr int kLogLeft = 338;
    static constexpr int kLogRightMargin = 5;

    FiguresSource figures_;
    QToolBar* toolbar_ = nullptr;
    CFilterBar* filterBar_ = nullptr;
    CBusyAnimation* busy_ = nullptr;
    CQuickList* list_ = nullptr;
    CLogPane* log_ = nullptr;
};
