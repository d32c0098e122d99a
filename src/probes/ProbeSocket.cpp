/*
 * Drives one non-blocking TCP connection with poll, every wait capped by a per-wait limit and by
 * the probe's deadline, whichever is sooner. Connect sets both limits and opens the socket;
 * SendAll, ReceiveSome and ReceiveHead repeat their socket call and Wait whenever it would block.
 * lock_ guards fd_ and killed_ against Kill from another thread: Kill only shuts the socket down,
 * so a pending poll returns and the following recv or send ends the step with kFailed, while Close
 * releases the descriptor.
 */
#include "probes/ProbeSocket.h"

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
    std::lock_guard guard(lock_);
    // Closing under the lock means Kill, which takes the same lock, never shuts down a descriptor
    // already closed.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void ProbeSocket::Kill() {
    std::lock_guard guard(lock_);
    killed_ = true;
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

bool ProbeSocket::Killed() {
    std::lock_guard guard(lock_);
    return killed_;
}

int ProbeSocket::WaitLimitMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    // With waitMs_ 5000 and 1200 ms left before the deadline this gives 1200; past the deadline it
    // gives 0, so poll returns at once and the step times out.
    return static_cast<int>(std::clamp<long long>(left, 0, waitMs_));
}

ProbeStep ProbeSocket::Connect(const std::string& address, int waitMs, Clock::time_point deadline) {
    // A second Connect on the same object first drops the earlier connection.
    Close();
    waitMs_ = std::max(waitMs, 0);
    deadline_ = deadline;
    std::string host = address;
    std::string portText = "80";
    if (auto colon = address.find(':'); colon != std::string::npos) {
        host = address.substr(0, colon);
        portText = address.substr(colon + 1);
    }
    if (host.size() > 255 || portText.size() > 5) return ProbeStep::kFailed;
    sockaddr_in proxy{};
    proxy.sin_family = AF_INET;
    proxy.sin_addr.s_addr = inet_addr(host.c_str());
    proxy.sin_port = htons(static_cast<uint16_t>(std::atoi(portText.c_str())));
    if (proxy.sin_addr.s_addr == INADDR_NONE) return ProbeStep::kFailed;

    int fd;
    {
        std::lock_guard guard(lock_);
        // Checked under the lock Kill takes: a Kill before this point refuses the connect, a Kill
        // after it finds fd_ set and shuts it down.
        if (killed_) return ProbeStep::kFailed;
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) return ProbeStep::kFailed;
        fd_ = fd;
    }
    int on = 1;
    // Disables the delay that would hold back small writes; a failure here is ignored.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(fd, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy) == 0) return ProbeStep::kDone;
    if (errno != EINPROGRESS) return ProbeStep::kFailed;
    // A non-blocking connect finishes when the socket becomes writable; SO_ERROR then tells
    // whether it succeeded.
    if (ProbeStep waited = Wait(POLLOUT); waited != ProbeStep::kDone) return waited;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return ProbeStep::kFailed;
    return ProbeStep::kDone;
}

ProbeStep ProbeSocket::Wait(short events) {
    pollfd entry{fd_, events, 0};
    for (;;) {
        // An interrupted poll is repeated with the limit recomputed, so the deadline still holds.
        int ready = poll(&entry, 1, WaitLimitMs());
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return ProbeStep::kFailed;
        if (ready == 0) return ProbeStep::kTimedOut;
        // A shut-down socket reports the hang-up; the read or write that
        // follows sees the end.
        return ProbeStep::kDone;
    }
}

ProbeStep ProbeSocket::SendAll(std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE signal to
        // the process.
        ssize_t sent = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (ProbeStep waited = Wait(POLLOUT); waited != ProbeStep::kDone) return waited;
            continue;
        }
        return ProbeStep::kFailed;
    }
    return ProbeStep::kDone;
}

ProbeStep ProbeSocket::ReceiveSome(std::string& text) {
    for (;;) {
        if (ProbeStep waited = Wait(POLLIN); waited != ProbeStep::kDone) return waited;
        char buffer[4096];
        ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        if (count > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
            return ProbeStep::kDone;
        }
        // A count of 0 is the peer's orderly end and, like any other error, gives kFailed.
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return ProbeStep::kFailed;
    }
}

ProbeStep ProbeSocket::ReceiveHead(std::string& head, std::string& rest, std::size_t limit) {
    head.clear();
    rest.clear();
    std::string text;
    for (;;) {
        // The head ends at the first empty line; the search starts a little
        // before the new piece, whose first bytes may complete it.
        std::size_t from = text.size() > 3 ? text.size() - 3 : 0;
        // from is taken before the piece arrives: with "\r\n\r" ending ten bytes, the search
        // starts at 7 and finds the mark when the next piece begins with "\n".
        if (ProbeStep step = ReceiveSome(text); step != ProbeStep::kDone) return step;
        if (auto end = text.find("\r\n\r\n", from); end != std::string::npos) {
            head = text.substr(0, end + 4);
            rest = text.substr(end + 4);
            return ProbeStep::kDone;
        }
        // The limit is checked only after a piece without the end mark, so the head may pass it by
        // up to one 4096-byte piece before this fails.
        if (text.size() > limit) return ProbeStep::kFailed;
    }
}
