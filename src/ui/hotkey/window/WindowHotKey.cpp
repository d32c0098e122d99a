#include "ui/hotkey/window/WindowHotKey.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

CWindowHotKey::CWindowHotKey(QWidget* window)
    : shortcut_(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F9), window)) {
    // The shortcut belongs to the window and goes with it.
    shortcut_->setContext(Qt::WindowShortcut);
    connect(shortcut_, &QShortcut::activated, this, &CSwitchHotKey::activated);
    connect(window, &QObject::destroyed, this, [this] { shortcut_ = nullptr; });
}
