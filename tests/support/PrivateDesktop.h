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
    // trayer at the bottom right, the tray host of the tests.
    bool StartTrayHost();
    // Stops the program this object started as argv[0] program, as a
    // desktop's panel that goes away.
    void StopProgram(const std::string& program);
    // ":N" once the server runs.
    const std::string& Display() const { return display_; }
    void Stop();

private:
    std::string display_;
    struct Program {
        std::string name;
        pid_t pid;
    };
    std::vector<Program> programs_;  // stopped last first in Stop()
};

// How SpawnProgram starts a program: this process's environment with each
// "NAME=value" of env in place of NAME's own, in folder when one is given,
// with fd3 as its descriptor 3 when one is given; its output thrown away.
struct SpawnOptions {
    std::vector<std::string> env;
    std::string folder;
    int fd3 = -1;
};
// Starts argv[0] (found on PATH) without waiting; its id, or -1.
pid_t SpawnProgram(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Runs a program to its end with the given arguments (no shell); its
// exit status, or -1 when it could not run.  Standard output goes to *out
// when given.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr);
