/*
 * Spawns dbus-daemon on a Unix socket path and judges it ready by whether a connect to that path
 * succeeds. Programs started for the bus get its address in DBUS_SESSION_BUS_ADDRESS. The
 * destructor stops them in reverse order and the daemon last, so clients leave before the bus goes
 * away.
 */
#include "support/PrivateSessionBus.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/PrivateDesktop.h"

namespace {
// Sends SIGTERM and waits for the exit. A pid that is not positive, as from a failed spawn, is
// skipped.
void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
}  // namespace

PrivateSessionBus::PrivateSessionBus(const std::string& socketPath, const std::string& configFile)
    : socketPath_(socketPath), address_("unix:path=" + socketPath) {
    std::vector<std::string> argv{"dbus-daemon", "--nofork", "--nopidfile", "--nosyslog", "--address=" + address_};
    // With no configuration file of the test's own, the daemon reads the system's session
    // configuration.
    argv.push_back(configFile.empty() ? "--session" : "--config-file=" + configFile);
    daemon_ = SpawnProgram(argv);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 20 ms for up to 10 seconds. The constructor never fails, so a caller checks Up()
    // afterwards.
    while (daemon_ > 0 && !Up() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

PrivateSessionBus::~PrivateSessionBus() {
    for (auto it = programs_.rbegin(); it != programs_.rend(); ++it) Stop(*it);
    Stop(daemon_);
}

bool PrivateSessionBus::Up() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path longer than sun_path is cut to fit, and the connect then targets that shorter path.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
    // This fails when the socket file is absent or nothing listens on it yet.
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

bool PrivateSessionBus::StartProgram(const std::vector<std::string>& argv) {
    SpawnOptions options;
    options.env = {"DBUS_SESSION_BUS_ADDRESS=" + address_};
    const pid_t pid = SpawnProgram(argv, options);
    if (pid <= 0) return false;
    // The pid is kept only so the destructor can stop it. A program that ends early is still
    // reaped there.
    programs_.push_back(pid);
    return true;
}

// Allows every owner, destination and eavesdropper, so test programs can claim any name, as the
// portal's backend must.
std::string PrivateSessionBusConfig(const std::string& socketPath, const std::string& serviceFolder) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" + socketPath + "</listen>\n"
           "  <servicedir>" + serviceFolder + "</servicedir>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}
