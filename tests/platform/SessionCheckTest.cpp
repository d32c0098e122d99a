/*
 * Tests the text helpers behind the session report. DisplayServerOf picks a display server from
 * the three environment values. HotKeyRouteText words the hot-key route. SessionCheckText turns
 * one SessionFacts into the report text, with each line ending in CR LF. The tests compare whole
 * strings, so any change of wording in the helpers must be made here too. The last test also
 * requires exactly four line ends, one per fact.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/SessionCheck.h"

// The cases fix the order of precedence. A non-empty WAYLAND_DISPLAY wins even with DISPLAY set. A
// "wayland" session type wins without it. An empty string counts the same as an unset (null)
// value, so {"", "", ":1"} still gives X11 and {"", null, ""} gives none.
TEST(SessionCheck, TheDisplayServerComesFromTheSessionsVariables) {
    struct Case {
        const char* waylandDisplay;
        const char* sessionType;
        const char* display;
        DisplayServer expected;
    };
    const Case cases[] = {
        {"wayland-0", nullptr, nullptr, DisplayServer::kWayland},
        {"wayland-0", "wayland", ":0", DisplayServer::kWayland},  // XWayland's DISPLAY beside it
        {nullptr, "wayland", ":0", DisplayServer::kWayland},      // a program started without WAYLAND_DISPLAY
        {nullptr, "x11", ":0", DisplayServer::kX11},
        {"", "", ":1", DisplayServer::kX11},
        {nullptr, "tty", nullptr, DisplayServer::kNone},
        {"", nullptr, "", DisplayServer::kNone},
    };
    // The streamed values name the failing case. Null pointers are printed as "-" because
    // streaming a null const char* into an ostream is undefined behaviour.
    for (const Case& c : cases)
        EXPECT_EQ(DisplayServerOf(c.waylandDisplay, c.sessionType, c.display), c.expected)
            << (c.waylandDisplay ? c.waylandDisplay : "-") << " " << (c.sessionType ? c.sessionType : "-") << " "
            << (c.display ? c.display : "-");
}

// For the shortcut service, the key passed in is shown as given, and an empty key is worded as
// "none chosen yet". The window-only route names no key at all.
TEST(SessionCheck, TheHotKeysLineNamesItsRouteAndTheDesktopsKey) {
    EXPECT_EQ(HotKeyRouteText(HotKeyRoute::kShortcutService, "Shift+F9"),
              "Switching hot key: Shift+F9 through the desktop's shortcut service");
    EXPECT_EQ(HotKeyRouteText(HotKeyRoute::kShortcutService, "Ctrl+Alt+P"),
              "Switching hot key: Ctrl+Alt+P through the desktop's shortcut service");
    EXPECT_EQ(HotKeyRouteText(HotKeyRoute::kShortcutService, ""),
              "Switching hot key: none chosen yet through the desktop's shortcut service");
    // The X11 grab case expects Shift+F9 even though another key is passed, so for this route the
    // key argument plays no part in the text.
    EXPECT_EQ(HotKeyRouteText(HotKeyRoute::kX11Grab, "ignored"), "Switching hot key: Shift+F9 through the X11 key grab");
    EXPECT_EQ(HotKeyRouteText(HotKeyRoute::kWindowOnly, ""),
              "Switching hot key: no global hot key on this desktop: use the tray menu");
}

// Each case checks one line of the full report. The expected text is searched for together with
// its CR LF, so it must run to the end of a line rather than be the start of a longer one.
TEST(SessionCheck, EachFactComesWithWhatToDo) {
    struct Case {
        SessionFacts facts;
        std::string expected;  // a line of the text, whole
    };
    // Field order, as the cases use it: display server, whether a tray exists, hot-key route, the
    // key the desktop reports, and the name of the desktop proxy setting. The cases show "none" in
    // the last field giving the "no proxy setting" line.
    const SessionFacts gnomeWayland{DisplayServer::kWayland, false, HotKeyRoute::kWindowOnly, "", "GSettings"};
    const Case cases[] = {
        {gnomeWayland, "Session: Wayland. Nothing to do."},
        {gnomeWayland,
         "Tray: none on this desktop, so \"Hide to Tray\" and minimising keep the window on the taskbar. On GNOME, "
         "install gnome-shell-extension-appindicator (apt install gnome-shell-extension-appindicator), log in again "
         "and turn on \"AppIndicator and KStatusNotifierItem Support\" in Extensions."},
        {gnomeWayland,
         "Switching hot key: no global hot key on this desktop: use the tray menu. Shift+F9 works while Vantor's "
         "window has the focus; a desktop with a shortcut service (KDE Plasma 5.27 or later, GNOME 48 or later) "
         "makes it work in every program."},
        {gnomeWayland,
         "Desktop proxy setting: GSettings, followed by GNOME programs, Firefox with \"Use system proxy settings\" "
         "and Chromium. Nothing to do."},
        {{DisplayServer::kWayland, true, HotKeyRoute::kShortcutService, "Meta+Shift+F9", "KDE"},
         "Switching hot key: Meta+Shift+F9 through the desktop's shortcut service. To choose another key, use the "
         "desktop's keyboard shortcut settings."},
        {{DisplayServer::kWayland, true, HotKeyRoute::kShortcutService, "Meta+Shift+F9", "KDE"},
         "Desktop proxy setting: KDE (kioslaverc), followed by KDE programs. Nothing to do."},
        {{DisplayServer::kWayland, true, HotKeyRoute::kX11Grab, "", "KDE"},
         "Switching hot key: Shift+F9 through the X11 key grab. On Wayland it reaches Vantor only while an X11 "
         "window has the focus; a desktop with a shortcut service (KDE Plasma 5.27 or later, GNOME 48 or later) "
         "makes it work in every program."},
        {{DisplayServer::kX11, true, HotKeyRoute::kX11Grab, "", "GSettings"}, "Tray: available. Nothing to do."},
        {{DisplayServer::kX11, true, HotKeyRoute::kX11Grab, "", "GSettings"},
         "Switching hot key: Shift+F9 through the X11 key grab. Nothing to do."},
        {{DisplayServer::kX11, true, HotKeyRoute::kWindowOnly, "", "GSettings"},
         "Switching hot key: no global hot key on this desktop: use the tray menu. Another program holds Shift+F9: "
         "free the key there and start Vantor again. Until then Shift+F9 works while Vantor's window has the focus."},
        {{DisplayServer::kNone, false, HotKeyRoute::kWindowOnly, "", "none"},
         "Session: no display server named (neither WAYLAND_DISPLAY nor DISPLAY is set). Start Vantor from the "
         "desktop's menu to give it the session's display."},
        {{DisplayServer::kNone, false, HotKeyRoute::kWindowOnly, "", "none"},
         "Desktop proxy setting: none on this desktop, so switching changes no program's proxy. Install "
         "gsettings-desktop-schemas, or set programs to the active proxy by hand."},
    };
    for (const Case& c : cases) {
        const std::string text = SessionCheckText(c.facts);
        EXPECT_NE(text.find(c.expected + "\r\n"), std::string::npos) << text;
        // One line per fact: session, tray, hot key, desktop proxy setting.
        size_t lines = 0;
        // Counts CR LF pairs. The search goes on from at + 2 to step past the pair just found, so
        // each pair is counted once.
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
        // Four means one line per fact, and it means the last line also ends in CR LF.
        EXPECT_EQ(lines, 4u) << text;
    }
}
