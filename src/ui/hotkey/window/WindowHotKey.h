#pragma once

#include "ui/hotkey/SwitchHotKey.h"

class QShortcut;

// Shift+F9 while the main window has the focus (sessions without a shortcut
// service or X11, or X11 when another program holds the key).
class CWindowHotKey final : public CSwitchHotKey {
    Q_OBJECT
public:
    explicit CWindowHotKey(QWidget* window);
    HotKeyRoute route() const override { return HotKeyRoute::kWindowOnly; }

private:
    QShortcut* shortcut_;
};
