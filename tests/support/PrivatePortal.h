#pragma once

#include <memory>
#include <string>

#include "support/PrivateSessionBus.h"
#include "support/TempDir.h"

// Debian's desktop portal (xdg-desktop-portal) on a session bus of a test's
// own, activated by the bus at its first use as on a desktop.  The key the
// desktop binds is kBoundKey, whatever the program asks for.  Its
// configuration for the test's desktop name is a .portal file in
// XDG_DESKTOP_PORTAL_DIR, which is what version 1.16 reads (portals.conf
// came with 1.17).  With a shortcut service the test's own program
// (tests/ui/hotkey/ShortcutsBackend.cpp) is the desktop's GlobalShortcuts
// backend; without one the portal offers no global shortcuts, as on GNOME
// before 48.
class PrivatePortal {
public:
    static constexpr char kBackendName[] = "org.freedesktop.impl.portal.desktop.vantortest";
    static constexpr char kBoundKey[] = "Ctrl+Alt+P";

    // shortcutService: the backend program's path, or empty for none.
    // Sets XDG_CURRENT_DESKTOP, XDG_DESKTOP_PORTAL_DIR and XDG_RUNTIME_DIR
    // for the bus to hand to the portal.  False when the bus or the backend
    // could not start.
    bool Start(const std::string& shortcutService);
    const std::string& Address() const { return bus_->Address(); }

private:
    TempDir dir_{"vantor-portal"};
    std::unique_ptr<PrivateSessionBus> bus_;
};
