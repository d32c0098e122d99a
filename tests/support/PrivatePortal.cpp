/*
 * Prepares the files and environment a portal test needs, then starts the private bus that
 * activates the portal. With a shortcut service, it writes a .portal file naming kBackendName as
 * the GlobalShortcuts backend. In every case it writes a service file that lets the bus start the
 * portal on first use, and a bus configuration pointing at that service folder.
 */
#include "support/PrivatePortal.h"

#include <cstdlib>

#include "platform/Paths.h"

namespace {
constexpr char kDesktopName[] = "vantortest";
constexpr char kPortalProgram[] = "/usr/libexec/xdg-desktop-portal";
}  // namespace

bool PrivatePortal::Start(const std::string& shortcutService) {
    CreateFolderPath(dir_.File("portals/"));
    CreateFolderPath(dir_.File("services/"));
    // Without a service, no .portal file is written, so the portal finds no GlobalShortcuts
    // backend for this desktop name.
    if (!shortcutService.empty() &&
        !WriteWholeFile(dir_.File("portals/vantortest.portal"),
                        std::string("[portal]\nDBusName=") + kBackendName +
                            "\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts;\nUseIn=" + kDesktopName + "\n"))
        return false;
    WriteWholeFile(dir_.File("services/org.freedesktop.portal.Desktop.service"),
                   std::string("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=") + kPortalProgram + "\n");
    WriteWholeFile(dir_.File("bus.conf"), PrivateSessionBusConfig(dir_.File("bus"), dir_.File("services")));
    // dbus-daemon hands its environment to the portal it activates.
    setenv("XDG_CURRENT_DESKTOP", kDesktopName, 1);
    setenv("XDG_DESKTOP_PORTAL_DIR", dir_.File("portals").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
    // The environment must be set before this line, because the daemon inherits this process's
    // environment through SpawnProgram.
    bus_ = std::make_unique<PrivateSessionBus>(dir_.File("bus"), dir_.File("bus.conf"));
    if (!bus_->Up()) return false;
    // The backend gets kBoundKey as its argument, and this bus's address as its session bus.
    return shortcutService.empty() || bus_->StartProgram({shortcutService, kBoundKey});
}
