#pragma once

// Runs the vantor program as a separate process, the way a script or a
// terminal does: arguments, standard input, and standard error on a pipe or
// on a pseudo-terminal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "settings/Settings.h"
#include "support/LabServer.h"

struct VantorRun {
    int status = -1;  // exit status; 128 + n when ended by signal n; -1 when it had to be killed
    std::string out;
    std::string err;
};

// Where the program's standard output goes.
enum class VantorOutput {
    kPipe,        // read by the test into VantorRun::out
    kReaderGone,  // a pipe whose reader has gone, as after "| head -c 100"
    kFull,        // /dev/full
    kClosed,      // no descriptor 1 at all (">&-")
};

struct VantorLaunch {
    std::vector<std::string> args;           // after "vantor"
    std::string program;                     // run instead of vantor with args (a shell), when set
    std::vector<std::string> env;            // NAME=value added to the environment
    std::string input;                       // standard input
    std::string inputFile;                   // standard input from this file instead (e.g. /dev/zero)
    VantorOutput output = VantorOutput::kPipe;
    bool errorOnTerminal = false;            // standard error on a pseudo-terminal
    // Called every 50 ms while the program runs, with its pid and what it has
    // written so far to standard error.
    std::function<void(pid_t, const std::string& err)> watch;
    // The same, with what it has written so far to standard output.
    std::function<void(pid_t, const std::string& out)> watchOut;
    std::chrono::seconds limit{60};
};

// Settings of a user whose judge, vendor site and speed page are the lab's,
// with nothing else reached; adjust changes them before they are written
// to home's data folder (XDG_DATA_HOME=home/data).
inline bool WriteLabSettings(const LabServer& lab, const std::string& home,
                             const std::function<void(CSettings&)>& adjust = {}) {
    CSettings s = DefaultSettings(110);
    s.ProxyJudge = lab.Url("/azenv.php");
    s.VendorSite = lab.HostPort();
    s.IpEchoUrl = "";
    s.TestCountry = 0;
    s.RetryTimes = 0;
    s.AutoSort = 0;
    s.CheckSystem = 1;
    if (adjust) adjust(s);
    CreateFolderPath(home + "/data/VNT/");
    return SaveSettings(s, home + "/data/VNT/VNT_Setting.ini");
}

inline std::string VantorPath() {
    const char* dir = std::getenv("VANTOR_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/vantor";
}

inline VantorRun RunVantor(const VantorLaunch& launch) {
    VantorRun run;
    int in[2], out[2], err[2] = {-1, -1};
    if (pipe(in) != 0 || pipe(out) != 0) return run;
    std::string terminalName;
    if (launch.errorOnTerminal) {
        err[0] = posix_openpt(O_RDWR | O_NOCTTY);
        if (err[0] < 0 || grantpt(err[0]) != 0 || unlockpt(err[0]) != 0) return run;
        terminalName = ptsname(err[0]);
    } else if (pipe(err) != 0) {
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (launch.inputFile.empty()) {
            dup2(in[0], 0);
        } else {
            const int file = open(launch.inputFile.c_str(), O_RDONLY);
            dup2(file, 0);
        }
        switch (launch.output) {
        case VantorOutput::kPipe: dup2(out[1], 1); break;
        case VantorOutput::kReaderGone:
            close(out[0]);
            dup2(out[1], 1);
            break;
        case VantorOutput::kFull: dup2(open("/dev/full", O_WRONLY), 1); break;
        case VantorOutput::kClosed: close(1); break;
        }
        if (launch.errorOnTerminal) {
            const int slave = open(terminalName.c_str(), O_RDWR | O_NOCTTY);
            dup2(slave, 2);
        } else {
            dup2(err[1], 2);
        }
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        for (const std::string& e : launch.env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        const std::string path = launch.program.empty() ? VantorPath() : launch.program;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    bool outOpen = true;
    if (launch.output != VantorOutput::kPipe) {
        close(out[0]);
        out[0] = -1;
        outOpen = false;
    }
    // Standard input is small in these tests: written at once, then closed.
    if (!launch.input.empty()) (void)!write(in[1], launch.input.data(), launch.input.size());
    close(in[1]);

    const auto deadline = std::chrono::steady_clock::now() + launch.limit;
    bool errOpen = true, exited = false;
    int waitStatus = 0;
    char buffer[65536];
    while ((outOpen || errOpen || !exited) && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        poll(fds, 2, 50);
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            } else {
                (i == 0 ? outOpen : errOpen) = false;
            }
        }
        if (!exited && waitpid(pid, &waitStatus, WNOHANG) == pid) exited = true;
        // A pseudo-terminal stays open after the program; its end is the exit.
        if (exited && launch.errorOnTerminal && !(fds[1].revents & POLLIN)) errOpen = false;
        if (!exited && launch.watch) launch.watch(pid, run.err);
        if (!exited && launch.watchOut) launch.watchOut(pid, run.out);
    }
    if (!exited) {
        kill(-pid, SIGKILL);
        waitpid(pid, &waitStatus, 0);
        run.status = -1;
    } else {
        run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    }
    close(out[0]);
    close(err[0]);
    return run;
}
