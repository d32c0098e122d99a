/*
 * Starts and stops the X programs of a test display. StartServer spawns Xvfb with a pipe as its
 * descriptor 3 and reads the display number Xvfb writes there. StartProgram spawns clients with
 * DISPLAY set to that number and records each name and pid in programs_. Stop ends them in the
 * reverse order of their start. SpawnProgram and RunProgram are free helpers over posix_spawnp:
 * the first returns at once and discards output, and the second waits and collects standard
 * output.
 */
#include "support/PrivateDesktop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// This is the process environment, passed to children or merged with overrides.
extern char** environ;

namespace {

// The pointers that posix_spawn takes as argv or envp, ending in null.
std::vector<char*> SpawnArgs(const std::vector<std::string>& strings) {
    std::vector<char*> args;
    // The pointers refer to the strings' own buffers, so the strings must stay alive and unchanged
    // until the spawn call has returned.
    for (const std::string& s : strings) args.push_back(const_cast<char*>(s.c_str()));
    args.push_back(nullptr);
    return args;
}

// This does not block. It is true only when the child has already exited, and that exit is reaped
// here.
bool Ended(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

PrivateDesktop::~PrivateDesktop() { Stop(); }

pid_t SpawnProgram(const std::vector<std::string>& args, const SpawnOptions& options) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on descriptor 3. The source descriptor came from pipe2 with
    // O_CLOEXEC, so only 3 reaches the program.
    if (options.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.fd3, 3);
    std::vector<std::string> env(options.env);
    // Each inherited entry is kept unless an override starts with the same "NAME=". For example,
    // env {"DISPLAY=:5"} drops the parent's "DISPLAY=:0". An entry without '=' gives an empty
    // name, which every override matches.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& own : options.env) replaced = replaced || own.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    std::vector<char*> argv = SpawnArgs(args);
    std::vector<char*> envp = SpawnArgs(env);
    pid_t pid = 0;
    // posix_spawnp looks argv[0] up on PATH. rc is an error number, and any non-zero value means
    // no child exists.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool PrivateDesktop::StartServer(const std::string& screen) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    SpawnOptions options;
    options.fd3 = fds[1];
    const pid_t pid = SpawnProgram({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen}, options);
    // The parent's copy of the write end is closed, so the read below sees end of file if Xvfb
    // dies without writing.
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        return false;
    }
    programs_.push_back({"Xvfb", pid});
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        // Stops the Xvfb just recorded in programs_, so a failed start leaves nothing running.
        Stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

bool PrivateDesktop::StartProgram(const std::vector<std::string>& argv) {
    if (display_.empty()) return false;
    SpawnOptions options;
    options.env = {"DISPLAY=" + display_};
    const pid_t pid = SpawnProgram(argv, options);
    if (pid <= 0) return false;
    // The 200 ms pause catches programs that quit at once, such as for a bad display or bad
    // arguments. A program that ends later still counts as started.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (Ended(pid)) return false;
    programs_.push_back({argv.front(), pid});
    return true;
}

bool PrivateDesktop::StartTrayHost() {
    return StartProgram({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--transparent", "false"});
}

void PrivateDesktop::StopProgram(const std::string& program) {
    for (auto it = programs_.begin(); it != programs_.end(); ++it) {
        if (it->name != program) continue;
        kill(it->pid, SIGTERM);
        waitpid(it->pid, nullptr, 0);
        // Only the first program with that name is stopped. The loop returns straight after erase,
        // so the invalidated iterator is never used.
        programs_.erase(it);
        return;
    }
}

std::string PrivateDesktop::StartWindowManagerDesktop(bool withTrayHost) {
    const bool server = StartServer();
    // DISPLAY is set for this process too, so RunProgram, which passes environ, reaches this
    // display.
    setenv("DISPLAY", display_.c_str(), 1);
    if (!server) return "Xvfb could not start";
    if (!StartProgram({"openbox", "--sm-disable"})) return "openbox could not start (tools/install-deps.sh installs it)";
    if (withTrayHost && !StartTrayHost())
        return "trayer could not start (tools/install-deps.sh installs it)";
    // xdotool is run as a probe. A non-zero status means it is missing or cannot reach the
    // display.
    if (RunProgram({"xdotool", "getmouselocation"}) != 0) return "xdotool is missing (tools/install-deps.sh installs it)";
    return {};
}

void PrivateDesktop::Stop() {
    // Stops in reverse order, so clients end before the Xvfb they depend on.
    for (auto it = programs_.rbegin(); it != programs_.rend(); ++it) {
        kill(it->pid, SIGTERM);
        waitpid(it->pid, nullptr, 0);
    }
    programs_.clear();
    display_.clear();
}

int RunProgram(const std::vector<std::string>& args, std::string* out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = SpawnArgs(args);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or the read loop would never see end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    // -1 also covers a child that was ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
