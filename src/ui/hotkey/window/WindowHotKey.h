#pragma once

#include "ui/hotkey/SwitchHotKey.h"

class QShortcut;

// Shift+F9 while the main window has the focus (Wayland sessions, or X11
// when another program holds the key).
class CWindowHotKey final : public CSwitchHotKey {
    Q_OBJECT
public:
    explicit CWindowHotKey(QWidget* window);
    Scope scope() const override { return Scope::kWindow; }

private:
    QShortcut* shortcut_;
};
