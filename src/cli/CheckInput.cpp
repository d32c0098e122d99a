#include "cli/CheckInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kQuietAsk = 100;  // ms

std::string Name(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string TooBig(const std::string& path) {
    return Name(path) + " holds more than " + std::to_string(kCheckInputLimit >> 20) +
           " MiB; split the list into smaller files";
}

// Reads fd to its end.  A FIFO is read without blocking until its first
// writer comes, for at most kFifoWriterWait.
std::string ReadAll(int fd, const std::string& path, bool fifo, const std::function<bool(std::string_view)>& block) {
    bool written = !fifo;
    const auto giveUp = std::chrono::steady_clock::now() + kFifoWriterWait;
    std::size_t total = 0;
    char buffer[65536];
    for (;;) {
        if (!written) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return "nothing was written to " + path + " within " + std::to_string(kFifoWriterWait.count()) + " seconds";
            pollfd wait{fd, POLLIN, 0};
            // No writer yet: Linux reports neither data nor a hang-up.
            if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
            written = true;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        // A writer that keeps its end open and quiet must not keep the
        // program from ending: every quiet while the caller may say stop.
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, kQuietAsk) == 0) {
            if (!block({})) return {};
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return {};
        if (n < 0) {
            if (errno == EINTR) continue;
            return "cannot read " + Name(path) + ": " + std::strerror(errno);
        }
        total += static_cast<std::size_t>(n);
        if (total > kCheckInputLimit) return TooBig(path);
        if (!block(std::string_view(buffer, static_cast<std::size_t>(n)))) return {};
    }
}

}  // namespace

std::string ReadCheckInput(const std::string& path, int standardInput,
                           const std::function<bool(std::string_view block)>& block) {
    if (path == "-") return ReadAll(standardInput, path, false, block);
    // Without O_NONBLOCK the open of a FIFO waits for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "cannot read " + path + ": " + std::strerror(errno);
    struct stat st {};
    std::string error;
    if (::fstat(fd, &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = "cannot read " + path + ": " + std::strerror(EISDIR);
    } else if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > kCheckInputLimit) {
        error = TooBig(path);
    } else {
        const bool fifo = S_ISFIFO(st.st_mode);
        if (!fifo) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        error = ReadAll(fd, path, fifo, block);
    }
    ::close(fd);
    return error;
}
