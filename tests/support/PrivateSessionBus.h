#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A session bus of a test's own: a real dbus-daemon on a socket in a folder
// of the test, and the programs a test serves on it.  With a configuration
// file of the test's own the bus starts (activates) only the services that
// file's service folders name; without one it reads the system's session
// configuration.  Everything started is stopped with the object.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::string& socketPath, const std::string& configFile = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Whether the daemon accepts connections (waited for by the constructor).
    bool Up() const;
    // "unix:path=...", for DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const { return address_; }
    // Starts a program with this bus as its session bus; false when it
    // cannot start.
    bool StartProgram(const std::vector<std::string>& argv);

private:
    std::string socketPath_;
    std::string address_;
    pid_t daemon_ = -1;
    std::vector<pid_t> programs_;
};

// The configuration of a bus that listens on socketPath and activates the
// services described in serviceFolder, with everything allowed between its
// clients, as on a desktop's session bus.
std::string PrivateSessionBusConfig(const std::string& socketPath, const std::string& serviceFolder);
