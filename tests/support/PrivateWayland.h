#pragma once

#include <sys/types.h>

#include <string>

// A Wayland compositor of a test's own: Debian's weston with its headless
// backend, drawing in memory (pixman), listening on a socket in a folder of
// the test.  weston-screenshooter takes pictures of its output, which weston
// allows its clients only when started with --debug.  Stopped with the
// object.
class PrivateWayland {
public:
    explicit PrivateWayland(std::string folder) : folder_(std::move(folder)) {}
    ~PrivateWayland();
    PrivateWayland(const PrivateWayland&) = delete;
    PrivateWayland& operator=(const PrivateWayland&) = delete;

    // False when weston cannot start or never opens its socket.
    bool Start(int width, int height);
    // The socket's absolute path, for WAYLAND_DISPLAY.
    std::string Socket() const { return folder_ + "/wayland-vantor"; }
    // Saves a picture of the whole output in the folder and returns its
    // path; empty when none was made.
    std::string Screenshot() const;

private:
    std::string folder_;
    pid_t pid_ = -1;
};
