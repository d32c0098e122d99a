#pragma once

#include <QHeaderView>

// The list's column header on current systems: captions at weight 600 and a
// 4-pixel band of RGB(233, 233, 233) along its bottom edge.
class CQuickHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit CQuickHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
