#include "switching/FirefoxLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Long enough to outlast one lost SYN (resent after 1 s when the add-on's
// accept queue is full); short enough that a hung peer cannot hold the
// pushes behind it for long.
constexpr int kConnectLimitMs = 3000;
// A connection to the greeting port that sends nothing must not hold the
// listener: it serves one connection at a time.
constexpr int kGreetingLimitMs = 2000;

bool LoopbackAddress(const FirefoxEndpoints& endpoints, uint16_t port, sockaddr_in& address) {
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    return inet_pton(AF_INET, endpoints.host.c_str(), &address.sin_addr) == 1;
}

bool ConnectWithin(int fd, const sockaddr_in& address, int limitMs) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, limitMs) != 1) return false;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    fcntl(fd, F_SETFL, flags);
    return true;
}
}  // namespace

std::string FirefoxStateMessage(int mode, std::string_view ip, std::string_view port) {
    std::string message = std::to_string(mode) + "\r\n";
    if (mode == 1) {
        message.append(ip).append("\r\n").append(port).append("\r\n");
    } else {
        message += "--\r\n--\r\n";
    }
    return message;
}

int CFirefoxNotifier::SendOnce(const FirefoxEndpoints& endpoints, const std::string& message) {
    sockaddr_in address;
    if (!LoopbackAddress(endpoints, endpoints.pushPort, address)) return 1;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 1;
    int result = 1;
    if (ConnectWithin(fd, address, kConnectLimitMs)) {
        // One send of the whole message; its result is not looked at, as a
        // lost push is repaired by the next change or the next greeting.
        (void)send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        result = 0;
    }
    close(fd);
    return result;
}

CFirefoxNotifier::~CFirefoxNotifier() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CFirefoxNotifier::Push(std::string message) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
    if (!thread_.joinable()) thread_ = std::thread(&CFirefoxNotifier::Run, this);
    wake_.notify_all();
}

void CFirefoxNotifier::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void CFirefoxNotifier::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break;  // stopping with nothing left to send
        std::string message = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        (SendOnce(endpoints_, message) == 0 ? sent_ : failed_)++;
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

bool CFirefoxStartListener::Start(std::function<void()> onGreeting) {
    if (running_) return true;
    sockaddr_in address;
    if (!LoopbackAddress(endpoints_, endpoints_.greetingPort, address)) return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return false;
    }
    socket_ = fd;
    onGreeting_ = std::move(onGreeting);
    running_ = true;
    thread_ = std::thread(&CFirefoxStartListener::Run, this);
    return true;
}

void CFirefoxStartListener::Stop() {
    if (socket_ < 0) return;
    // Shutting the listening socket down wakes the blocked accept.
    shutdown(socket_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(socket_);
    socket_ = -1;
}

void CFirefoxStartListener::Run() {
    for (;;) {
        int peer = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        char buffer[256] = {};
        pollfd p{peer, POLLIN, 0};
        ssize_t n = poll(&p, 1, kGreetingLimitMs) == 1 ? recv(peer, buffer, 255, 0) : 0;
        close(peer);
        if (n < 0) break;
        if (static_cast<size_t>(n) == kFirefoxGreeting.size() &&
            std::memcmp(buffer, kFirefoxGreeting.data(), kFirefoxGreeting.size()) == 0)
            onGreeting_();
    }
    running_ = false;
}
