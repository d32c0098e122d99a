#pragma once

#include <QTimer>
#include <QWidget>

// The 20 x 16 busy animation in the status panel: a row of dots lit in turn,
// on the panel's grey.
class CBusyAnimation : public QWidget {
    Q_OBJECT
public:
    explicit CBusyAnimation(QWidget* parent = nullptr);
    bool IsRunning() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int frame_ = 0;
};
