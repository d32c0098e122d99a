/*
 * Builds the session part of the system check as text. DisplayServerOf classifies the session from
 * three environment values. SessionCheckText joins four lines, each ending in CR LF: the display
 * server, the tray, the hot key and the desktop proxy setting. The hot-key line pairs
 * HotKeyRouteText with HotKeyAdvice, and the advice depends on both the route and the display
 * server.
 */
#include "platform/SessionCheck.h"

#include <string_view>

namespace {

// Null and empty both count as unset, so an exported but empty variable picks no display server.
bool Set(const char* value) { return value && *value; }

constexpr char kPortalDesktops[] =
    "a desktop with a shortcut service (KDE Plasma 5.27 or later, GNOME 48 or later) makes it work in every program";

std::string DisplayLine(DisplayServer display) {
    switch (display) {
    case DisplayServer::kWayland: return "Session: Wayland. Nothing to do.";
    case DisplayServer::kX11: return "Session: X11. Nothing to do.";
    // kNone leaves the switch and reaches the warning below. With every enumerator listed and no
    // default, the compiler can warn when a new value is added.
    case DisplayServer::kNone: break;
    }
    return "Session: no display server named (neither WAYLAND_DISPLAY nor DISPLAY is set). Start Vantor from "
           "the desktop's menu to give it the session's display.";
}

std::string TrayLine(bool available) {
    if (available) return "Tray: available. Nothing to do.";
    return "Tray: none on this desktop, so \"Hide to Tray\" and minimising keep the window on the taskbar. "
           "On GNOME, install gnome-shell-extension-appindicator (apt install gnome-shell-extension-appindicator), "
           "log in again and turn on \"AppIndicator and KStatusNotifierItem Support\" in Extensions.";
}

std::string HotKeyAdvice(const SessionFacts& facts) {
    switch (facts.hotKey) {
    case HotKeyRoute::kShortcutService: return "To choose another key, use the desktop's keyboard shortcut settings.";
    case HotKeyRoute::kX11Grab:
        // On X11, or with no display named, the X11 grab needs no advice; only a Wayland session
        // gets it.
        if (facts.display != DisplayServer::kWayland) return "Nothing to do.";
        return std::string("On Wayland it reaches Vantor only while an X11 window has the focus; ") + kPortalDesktops +
               ".";
    // For the window-only route, an X11 session is told that the key is held elsewhere, and any
    // other session is pointed at desktops that have a shortcut service.
    case HotKeyRoute::kWindowOnly: break;
    }
    if (facts.display == DisplayServer::kX11)
        return "Another program holds Shift+F9: free the key there and start Vantor again. Until then Shift+F9 "
               "works while Vantor's window has the focus.";
    return std::string("Shift+F9 works while Vantor's window has the focus; ") + kPortalDesktops + ".";
}

std::string ProxyBackendLine(std::string_view backend) {
    // Backend names match case-sensitively; any other name, the empty one included, gives the line
    // that says no desktop setting was found.
    if (backend == "GSettings")
        return "Desktop proxy setting: GSettings, followed by GNOME programs, Firefox with \"Use system proxy "
               "settings\" and Chromium. Nothing to do.";
    if (backend == "KDE")
        return "Desktop proxy setting: KDE (kioslaverc), followed by KDE programs. Nothing to do.";
    return "Desktop proxy setting: none on this desktop, so switching changes no program's proxy. Install "
           "gsettings-desktop-schemas, or set programs to the active proxy by hand.";
}

}  // namespace

DisplayServer DisplayServerOf(const char* waylandDisplay, const char* xdgSessionType, const char* display) {
    // Wayland is checked first, so a session that also sets DISPLAY still reads as Wayland.
    if (Set(waylandDisplay) || (Set(xdgSessionType) && std::string_view(xdgSessionType) == "wayland"))
        return DisplayServer::kWayland;
    if (Set(display)) return DisplayServer::kX11;
    return DisplayServer::kNone;
}

std::string HotKeyRouteText(HotKeyRoute route, const std::string& trigger) {
    switch (route) {
    case HotKeyRoute::kShortcutService:
        // An empty trigger reads as "none chosen yet" rather than leaving a gap in the sentence.
        return "Switching hot key: " + (trigger.empty() ? std::string("none chosen yet") : trigger) +
               " through the desktop's shortcut service";
    case HotKeyRoute::kX11Grab: return std::string("Switching hot key: ") + kSwitchHotKeyText + " through the X11 key grab";
    case HotKeyRoute::kWindowOnly: break;
    }
    return "Switching hot key: no global hot key on this desktop: use the tray menu";
}

std::string SessionCheckText(const SessionFacts& facts) {
    std::string text;
    // The route text and its advice share one line, joined by ". ".
    for (const std::string& line : {DisplayLine(facts.display), TrayLine(facts.trayAvailable),
                                    HotKeyRouteText(facts.hotKey, facts.hotKeyTrigger) + ". " + HotKeyAdvice(facts),
                                    ProxyBackendLine(facts.proxyBackend)})
        text += line + "\r\n";
    return text;
}
