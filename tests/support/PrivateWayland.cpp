/*
 * Runs weston headless with folder_ as its XDG runtime folder. Start waits until the socket
 * Socket() names appears in that folder. Screenshot runs weston-screenshooter there and returns
 * the path of the newest screenshot file it finds. The destructor ends weston with SIGTERM and
 * reaps it.
 */
#include "support/PrivateWayland.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/PrivateDesktop.h"

namespace {
// Runs argv in folder with XDG_RUNTIME_DIR set to it, as weston and its
// clients want.
pid_t SpawnIn(const std::string& folder, const std::vector<std::string>& args) {
    SpawnOptions options;
    // Both variables are set, so clients in the folder find the socket that the --socket argument
    // below names.
    options.env = {"XDG_RUNTIME_DIR=" + folder, "WAYLAND_DISPLAY=wayland-vantor"};
    options.folder = folder;
    return SpawnProgram(args, options);
}
}  // namespace

PrivateWayland::~PrivateWayland() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

bool PrivateWayland::Start(int width, int height) {
    // Wayland wants its runtime folder to be the user's alone.
    chmod(folder_.c_str(), 0700);
    pid_ = SpawnIn(folder_, {"weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--no-config",
                             "--socket=wayland-vantor", "--width=" + std::to_string(width),
                             "--height=" + std::to_string(height)});
    if (pid_ <= 0) return false;
    // Start polls for the socket file every 50 ms, for up to 30 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    struct stat st {};
    while (stat(Socket().c_str(), &st) != 0) {
        int status = 0;
        // Start fails when weston has already exited, which this also reaps, or when the time runs
        // out. Either way pid_ becomes -1, so the destructor sends no signal.
        if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string PrivateWayland::Screenshot() const {
    namespace fs = std::filesystem;
    const pid_t pid = SpawnIn(folder_, {"weston-screenshooter"});
    int status = 0;
    // Returns empty when the screenshooter cannot start, is ended by a signal, or exits non-zero.
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    // It names the file after the moment it was taken.
    std::string newest;
    fs::file_time_type newestTime;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("wayland-screenshot-", 0) != 0 || entry.path().extension() != ".png") continue;
        // The folder can hold earlier screenshots, so the newest modification time decides, and
        // the first match is taken as the start.
        if (newest.empty() || entry.last_write_time() > newestTime) {
            newest = entry.path().string();
            newestTime = entry.last_write_time();
        }
    }
    // Empty when no file fits the name pattern.
    return newest;
}
