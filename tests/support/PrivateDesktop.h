#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A display of a test's own: Xvfb on a display number it picks itself
// (-displayfd, so parallel test programs never share one), and the desktop
// programs a test needs on it (a window manager, a tray host).  Everything
// started is stopped with the object.
class PrivateDesktop {
public:
    PrivateDesktop() = default;
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Starts Xvfb; false when it cannot start (then Display() is empty).
    bool StartServer(const std::string& screen = "1024x768x24");
    // Starts a program on the display, its output thrown away; false when it
    // cannot be started or ends within the first moment.
    bool StartProgram(const std::vector<std::string>& argv);
    // Xvfb, sets DISPLAY to it, then openbox, trayer when withTrayHost,
    // and checks that xdotool is there to drive them: what a window test
    // of the tray needs.  Empty when all went well, else what did not.
    std::string StartWindowManagerDesktop(bool withTrayHost);
    // ":N" once the server runs.
    const std::string& Display() const { return display_; }
    void Stop();

private:
    pid_t Spawn(const std::vector<std::string>& argv, int displayFd);

    std::string display_;
    std::vector<pid_t> programs_;  // started last first in Stop()
};

// The pointers that posix_spawn takes as argv or envp, ending in null; they
// point into strings, which must outlive them.
std::vector<char*> SpawnArgs(const std::vector<std::string>& strings);

// Runs a program to its end with the given arguments (no shell); its
// exit status, or -1 when it could not run.  Standard output goes to *out
// when given.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr);
