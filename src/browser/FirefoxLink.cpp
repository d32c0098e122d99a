#include "browser/FirefoxLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "browser/LoopbackOwner.h"

namespace {
// Long enough to outlast one lost SYN (resent after 1 s when the add-on's
// accept queue is full); short enough that a hung peer cannot hold the
// newest state back for long.
constexpr int kConnectLimitMs = 3000;

using Clock = std::chrono::steady_clock;

bool LoopbackAddress(const std::string& host, uint16_t port, sockaddr_in& address) {
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    return inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1;
}

// Connects within the limit; a byte on cancelFd abandons the attempt.
bool ConnectWithin(int fd, const sockaddr_in& address, int limitMs, int cancelFd) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd p[2] = {{fd, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
        int n;
        while ((n = poll(p, cancelFd >= 0 ? 2 : 1, limitMs)) < 0 && errno == EINTR) {
        }
        if (n <= 0 || !(p[0].revents & (POLLOUT | POLLERR | POLLHUP))) return false;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    fcntl(fd, F_SETFL, flags);
    return true;
}

// Keeps fd open until the peer closes its end, at most limitMs: our socket
// must still be ours when the peer looks up whose it is.
void WaitForPeerClose(int fd, int limitMs, int cancelFd) {
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return;
        pollfd p[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const int n = poll(p, cancelFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || (cancelFd >= 0 && p[1].revents)) return;
        char byte;
        if (recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) return;
    }
}

void ClosePipe(int (&pipeFds)[2]) {
    for (int& fd : pipeFds) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}
}  // namespace

std::string FirefoxStateMessage(int mode, std::string_view ip, std::string_view port, ProxyKind kind) {
    std::string message = std::to_string(mode) + "\r\n";
    if (mode == 1) {
        message.append(ip).append("\r\n").append(port).append("\r\n");
        if (kind == ProxyKind::kSocks4 || kind == ProxyKind::kSocks5)
            message.append(ProxyKindScheme(kind)).append("\r\n");
    } else {
        message += "--\r\n--\r\n";
    }
    return message;
}

// ------------------------------------------------------------------ notifier

int CFirefoxNotifier::SendOnce(const FirefoxEndpoints& endpoints, const std::string& message, int cancelFd) {
    sockaddr_in address;
    if (!LoopbackAddress(endpoints.host, endpoints.pushPort, address)) return kNotSent;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNotSent;
    int result = kNotSent;
    if (ConnectWithin(fd, address, kConnectLimitMs, cancelFd)) {
        if (!OwnedByThisUser(LoopbackListenerOwner(endpoints.host, endpoints.pushPort))) {
            result = kForeignPort;
        } else {
            // One send of the whole message; its result is not looked at, as
            // a lost push is repaired by the next change or the next greeting.
            (void)send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            result = kSent;
            // The end of the message, while the socket stays ours.
            shutdown(fd, SHUT_WR);
            WaitForPeerClose(fd, kConnectLimitMs, cancelFd);
        }
    }
    close(fd);
    return result;
}

CFirefoxNotifier::CFirefoxNotifier(FirefoxEndpoints endpoints, std::function<void(const std::string&)> warn)
    : endpoints_(std::move(endpoints)), warn_(std::move(warn)) {
    if (pipe2(cancelPipe_, O_CLOEXEC | O_NONBLOCK) != 0) cancelPipe_[0] = cancelPipe_[1] = -1;
}

CFirefoxNotifier::~CFirefoxNotifier() {
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        // The newest state (the direct connection of the close) gets a short
        // while; a hung add-on must not hold the end of the program.
        idle_.wait_for(lock, kExitWait, [this] { return !pending_ && !busy_; });
    }
    if (cancelPipe_[1] >= 0) (void)!write(cancelPipe_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    ClosePipe(cancelPipe_);
}

void CFirefoxNotifier::Push(std::string message) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(message);
    if (!thread_.joinable()) thread_ = std::thread(&CFirefoxNotifier::Run, this);
    wake_.notify_all();
}

void CFirefoxNotifier::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
}

void CFirefoxNotifier::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        if (!pending_) break;  // stopping with nothing left to send
        std::string message = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        lock.unlock();
        const int result = SendOnce(endpoints_, message, cancelPipe_[0]);
        (result == kSent ? sent_ : failed_)++;
        if (result == kForeignPort && !warned_ && warn_)
            warn_(PortOfAnotherUserText(endpoints_.host, endpoints_.pushPort,
                                        "Vantor sends it nothing, and Firefox's proxy does not follow Vantor.\r\n"));
        if (result != kNotSent) warned_ = result == kForeignPort;
        lock.lock();
        busy_ = false;
        if (!pending_) idle_.notify_all();
        // Once the end of the program gave up on the add-on, nothing more goes.
        char byte;
        if (stopping_ && cancelPipe_[0] >= 0 && read(cancelPipe_[0], &byte, 1) == 1) break;
    }
    pending_.reset();
    idle_.notify_all();
}

// ------------------------------------------------------------------ listener

bool CLoopbackMessageListener::Start(std::function<void(std::string_view)> onMessage) {
    if (running_) return true;
    sockaddr_in address;
    if (!LoopbackAddress(host_, port_, address)) return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, SOMAXCONN) != 0 ||
        pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    socket_ = fd;
    onMessage_ = std::move(onMessage);
    running_ = true;
    thread_ = std::thread(&CLoopbackMessageListener::Run, this);
    return true;
}

void CLoopbackMessageListener::Stop() {
    if (socket_ < 0) return;
    (void)!write(stopPipe_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    close(socket_);
    socket_ = -1;
    ClosePipe(stopPipe_);
}

void CLoopbackMessageListener::Run() {
    struct Waiting {
        int fd;
        Clock::time_point deadline;
    };
    std::deque<Waiting> waiting;  // oldest first
    std::vector<pollfd> polled;
    // With no descriptor left in the process, new connections wait in the
    // backlog for a moment instead of waking the loop at once.
    Clock::time_point acceptPausedUntil{};
    for (;;) {
        bool acceptPaused = Clock::now() < acceptPausedUntil;
        polled.assign({{stopPipe_[0], POLLIN, 0}, {socket_, static_cast<short>(acceptPaused ? 0 : POLLIN), 0}});
        for (const Waiting& w : waiting) polled.push_back({w.fd, POLLIN, 0});
        int timeoutMs = acceptPaused ? 100 : -1;
        if (!waiting.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(waiting.front().deadline - Clock::now());
            int untilFirst = static_cast<int>(std::max<long long>(0, left.count()) + 1);
            timeoutMs = timeoutMs < 0 ? untilFirst : std::min(timeoutMs, untilFirst);
        }
        if (poll(polled.data(), polled.size(), timeoutMs) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (polled[0].revents) break;  // Stop

        // Connections with something to read (data, end or error) are
        // served; each gets one receive, then is closed.
        std::vector<int> done;
        for (size_t i = 2; i < polled.size(); ++i) {
            if (!polled[i].revents) continue;
            done.push_back(polled[i].fd);
            // Looked up once there is a message, so that idle connections
            // cost no search of the table.  The peer still holds its socket
            // (it waits for our close), so the table names its owner.
            if (!OwnedByThisUser(LoopbackPeerOwner(polled[i].fd))) {
                ++refused_;
                continue;
            }
            char buffer[256] = {};
            ssize_t n = recv(polled[i].fd, buffer, 255, MSG_DONTWAIT);
            if (n > 0) onMessage_(std::string_view(buffer, static_cast<size_t>(n)));
        }
        auto now = Clock::now();
        std::erase_if(waiting, [&](const Waiting& w) {
            bool finished = std::find(done.begin(), done.end(), w.fd) != done.end() || w.deadline <= now;
            if (finished) close(w.fd);
            return finished;
        });

        if (polled[1].revents) {
            for (;;) {
                int peer = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (peer < 0 && errno == ECONNABORTED) continue;  // a peer that left before its turn
                if (peer < 0 && (errno == EMFILE || errno == ENFILE)) {
                    if (!waiting.empty()) {
                        close(waiting.front().fd);
                        waiting.pop_front();
                        continue;
                    }
                    acceptPausedUntil = Clock::now() + std::chrono::milliseconds(100);
                }
                if (peer < 0) break;  // drained
                if (waiting.size() >= kMaxWaiting) {
                    close(waiting.front().fd);
                    waiting.pop_front();
                }
                waiting.push_back({peer, Clock::now() + kMessageLimit});
            }
        }
    }
    for (const Waiting& w : waiting) close(w.fd);
    running_ = false;
}

bool CFirefoxStartListener::Start(std::function<void()> onGreeting) {
    return listener_.Start([onGreeting = std::move(onGreeting)](std::string_view message) {
        if (message == kFirefoxGreeting) onGreeting();
    });
}
