#include "probes/connect/ProbeSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

ProbeSocket::~ProbeSocket() { Close(); }

void ProbeSocket::Close() {
    pending_.clear();
    peerEnded_ = false;
    if (registration_ >= 0) loop_->Unregister(registration_);
    registration_ = -1;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool ProbeSocket::Killed() const {
    const EventLoop* loop = EventLoop::Current();
    return loop && loop->Killed();
}

ProbeSocket::Clock::time_point ProbeSocket::WaitDeadline() const {
    return std::min(deadline_, Clock::now() + std::chrono::milliseconds(waitMs_));
}

void ProbeSocket::Drained(uint32_t events) {
    if (registration_ >= 0) loop_->ClearReady(registration_, events);
}

Task<ProbeStep> ProbeSocket::Connect(const std::string& address, int waitMs, Clock::time_point deadline) {
    Close();
    waitMs_ = std::max(waitMs, 0);
    deadline_ = deadline;
    loop_ = EventLoop::Current();
    if (!loop_ || loop_->Killed()) co_return ProbeStep::kFailed;
    std::string host = address;
    std::string portText = "80";
    if (auto colon = address.find(':'); colon != std::string::npos) {
        host = address.substr(0, colon);
        portText = address.substr(colon + 1);
    }
    if (host.size() > 255 || portText.size() > 5) co_return ProbeStep::kFailed;
    sockaddr_in proxy{};
    proxy.sin_family = AF_INET;
    proxy.sin_addr.s_addr = inet_addr(host.c_str());
    proxy.sin_port = htons(static_cast<uint16_t>(std::atoi(portText.c_str())));
    if (proxy.sin_addr.s_addr == INADDR_NONE) co_return ProbeStep::kFailed;

    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0) co_return ProbeStep::kFailed;
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const bool connected = connect(fd_, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy) == 0;
    if (!connected && errno != EINPROGRESS) co_return ProbeStep::kFailed;
    // Watched only now: an unconnected socket reads as hung up, which
    // would end the wait below before the connection stands.
    registration_ = loop_->Register(fd_);
    if (registration_ < 0) co_return ProbeStep::kFailed;
    if (connected) co_return ProbeStep::kDone;
    const ProbeStep waited = co_await Wait(EPOLLOUT);
    if (waited != ProbeStep::kDone) co_return waited;
    // A refused or failed connection reports an error or a hang-up with its
    // readiness, so asking the socket for its error would tell nothing more.
    if (loop_->Ready(registration_) & (EPOLLERR | EPOLLHUP)) co_return ProbeStep::kFailed;
    co_return ProbeStep::kDone;
}

Task<ProbeStep> ProbeSocket::SendAll(std::string_view data) {
    while (!data.empty()) {
        ssize_t sent = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Drained(EPOLLOUT);
            if (const ProbeStep waited = co_await Wait(EPOLLOUT); waited != ProbeStep::kDone) co_return waited;
            continue;
        }
        co_return ProbeStep::kFailed;
    }
    co_return ProbeStep::kDone;
}

Task<ProbeStep> ProbeSocket::ReceiveSome(std::string& text, std::size_t most) {
    if (!pending_.empty() && most > 0) {
        const std::size_t taken = std::min(most, pending_.size());
        text.append(pending_, 0, taken);
        pending_.erase(0, taken);
        co_return ProbeStep::kDone;
    }
    if (peerEnded_) co_return ProbeStep::kFailed;
    for (;;) {
        // A read is tried only once the kernel said there is something:
        // right after a request the answer is not there yet, and a read
        // that finds nothing costs as much as one that finds it.
        const ProbeStep waited = co_await Wait(EPOLLIN);
        if (waited != ProbeStep::kDone) co_return waited;
        // The peer's end came before this read: whatever it sent is
        // already in the socket.
        const bool endSeen = loop_->Ready(registration_) & EPOLLRDHUP;
        char buffer[4096];
        ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        if (count > 0) {
            // A short read emptied the socket: the next data comes with news,
            // or, after the peer's end, never, and no read need find that out.
            if (static_cast<std::size_t>(count) < sizeof buffer) {
                Drained(EPOLLIN);
                peerEnded_ = endSeen;
            }
            const std::size_t taken = std::min(most, static_cast<std::size_t>(count));
            text.append(buffer, taken);
            pending_.append(buffer + taken, static_cast<std::size_t>(count) - taken);
            co_return ProbeStep::kDone;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Drained(EPOLLIN);
            continue;
        }
        co_return ProbeStep::kFailed;
    }
}

Task<ProbeStep> ProbeSocket::ReceiveHead(std::string& head, std::string& rest, std::size_t limit) {
    head.clear();
    rest.clear();
    std::string text;
    for (;;) {
        // The head ends at the first empty line; the search starts a little
        // before the new piece, whose first bytes may complete it.
        std::size_t from = text.size() > 3 ? text.size() - 3 : 0;
        if (const ProbeStep step = co_await ReceiveSome(text); step != ProbeStep::kDone) co_return step;
        if (auto end = text.find("\r\n\r\n", from); end != std::string::npos) {
            head = text.substr(0, end + 4);
            rest = text.substr(end + 4);
            co_return ProbeStep::kDone;
        }
        if (text.size() > limit) co_return ProbeStep::kFailed;
    }
}
