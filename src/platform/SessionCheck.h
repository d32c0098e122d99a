#pragma once

#include <string>

// What "System Check" says about the desktop session: the display server,
// the tray, the switching hot key's route and the desktop proxy setting,
// each line with what to do about it.  Plain text from plain facts, so that
// every combination can be tried without a desktop.

enum class DisplayServer { kNone, kX11, kWayland };

// Wayland when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE says so (a
// program started under XWayland still runs in a Wayland session), else X11
// when DISPLAY is set.
DisplayServer DisplayServerOf(const char* waylandDisplay, const char* xdgSessionType, const char* display);

// How Shift+F9 reaches the program.
enum class HotKeyRoute {
    kShortcutService,  // the desktop portal's GlobalShortcuts: the desktop chose the key
    kX11Grab,          // a key grab on the X server's root window
    kWindowOnly,       // a shortcut of the main window: no global hot key
};

// The key of the X11 grab and of the window, and the one asked of the
// desktop's shortcut service.
inline constexpr char kSwitchHotKeyText[] = "Shift+F9";

// The line the log shows once the route is known; trigger is the key as the
// shortcut service reports it (ignored for the other routes).
std::string HotKeyRouteText(HotKeyRoute route, const std::string& trigger);

struct SessionFacts {
    DisplayServer display = DisplayServer::kNone;
    bool trayAvailable = false;
    HotKeyRoute hotKey = HotKeyRoute::kWindowOnly;
    std::string hotKeyTrigger;  // as the shortcut service reports it
    std::string proxyBackend;   // ISystemProxy::Name(): "GSettings", "KDE" or "none"
};

// One line per fact, each ending in what to do; lines end with "\r\n".
std::string SessionCheckText(const SessionFacts& facts);
