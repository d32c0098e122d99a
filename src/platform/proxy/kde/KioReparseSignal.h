#pragma once

#include <string>

// The session bus of the running session: DBUS_SESSION_BUS_ADDRESS, else
// the socket $XDG_RUNTIME_DIR/bus when it exists; empty when there is none.
// Never starts a bus of its own (GIO's autolaunch would).
std::string SessionBusAddress();

// Tells running KDE programs to read kioslaverc again: KIO's signal
// reparseSlaveConfiguration("") of /KIO/Scheduler, interface
// org.kde.KIO.Scheduler, on the bus at address.  Waits at most about a
// second; false when the bus could not be reached (nothing is reported, as
// programs started later read the file anyway).
bool SignalKioReparse(const std::string& address);
