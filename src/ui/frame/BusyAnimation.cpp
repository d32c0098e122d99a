/*
 * Animates three dots by a timer that runs only while the widget is shown: each 120 ms tick
 * advances a four-step frame and repaints, and paintEvent lights the dot that frame selects.
 */
#include "ui/frame/BusyAnimation.h"

#include <QPainter>

CBusyAnimation::CBusyAnimation(QWidget* parent) : QWidget(parent) {
    setFixedSize(20, 16);
    timer_.setInterval(120);
    connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % 4;
        update();
    });
}

void CBusyAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(238, 238, 238));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // Frames 0 to 2 light dots 0 to 2; frame 3 lights none, a pause before the cycle repeats.
        const bool lit = i == frame_ % 3 && frame_ != 3;
        p.setBrush(lit ? QColor(40, 150, 60) : QColor(180, 195, 185));
        const qreal size = lit ? 5.0 : 4.0;
        // The lit dot is one pixel larger and is shifted by half that, so each dot keeps its
        // centre (x 4.5, 10.5 or 16.5, y 8).
        p.drawEllipse(QRectF(2.5 + i * 6 - (size - 4) / 2, 8 - size / 2, size, size));
    }
}

void CBusyAnimation::showEvent(QShowEvent*) { timer_.start(); }
void CBusyAnimation::hideEvent(QHideEvent*) { timer_.stop(); }
