/*
 * Chooses the switching key's route: on an xcb (X11) session it first tries a desktop-wide grab,
 * and otherwise falls back to a main-window shortcut.
 */
#include "ui/hotkey/SwitchHotKey.h"

#include <QGuiApplication>

#include "ui/hotkey/window/WindowHotKey.h"
#include "ui/hotkey/x11/X11HotKey.h"

std::unique_ptr<CSwitchHotKey> CSwitchHotKey::Create(QWidget* window) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (std::unique_ptr<CSwitchHotKey> desktop = CX11HotKey::Grab()) return desktop;
    }
    return std::make_unique<CWindowHotKey>(window);
}
