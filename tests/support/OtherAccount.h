#pragma once

// Another local account for tests of what the program accepts from other
// users: child processes running as "nobody".  Taking that account needs
// root; tests skip those cases otherwise.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

inline constexpr uid_t kNobody = 65534;

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A child process running as nobody; it ends with the object.  Only system
// calls run in the child, as the test process has threads.
class NobodyProcess {
public:
    // Connects to port, sends message, half-closes and holds the socket.
    static NobodyProcess Sender(uint16_t port, const std::string& message) {
        NobodyProcess p;
        const sockaddr_in address = Loopback(port);
        p.pid_ = fork();
        if (p.pid_ == 0) {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(4);
            (void)!send(fd, message.data(), message.size(), MSG_NOSIGNAL);
            shutdown(fd, SHUT_WR);
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 5000);
            _exit(0);
        }
        return p;
    }
    // Listens on port until killed; the pipe says when it listens.
    static NobodyProcess Listener(uint16_t port) {
        NobodyProcess p;
        int ready[2];
        if (pipe(ready) != 0) return p;
        const sockaddr_in address = Loopback(port);
        p.pid_ = fork();
        if (p.pid_ == 0) {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
                _exit(4);
            (void)!write(ready[1], "x", 1);
            for (;;) pause();
        }
        close(ready[1]);
        char byte;
        p.ready_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        return p;
    }
    NobodyProcess(NobodyProcess&& other) noexcept : pid_(other.pid_), ready_(other.ready_) { other.pid_ = -1; }
    ~NobodyProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool Ready() const { return pid_ > 0 && ready_; }

private:
    NobodyProcess() = default;
    pid_t pid_ = -1;
    bool ready_ = true;
};

#define SKIP_UNLESS_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "another account is taken only when the tests run as root"
