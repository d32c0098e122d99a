#pragma once

#include <sys/epoll.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "probes/loop/EventLoop.h"
#include "probes/loop/Task.h"

// How one step of a probe ended.
// kNeedsLogin: the proxy answered and takes no client without a login.
enum class ProbeStep { kDone, kFailed, kTimedOut, kNeedsLogin };

// The TCP connection of one probe through one proxy, on the event loop of
// the thread that connects it.  Killing the loop fails every wait at once
// and refuses every later Connect().
//
// Every wait is limited by the per-wait time limit and by the probe's
// overall deadline, whichever comes first, so that a proxy dripping a byte
// now and then cannot hold a probe for long.
class ProbeSocket {
public:
    using Clock = std::chrono::steady_clock;

    ProbeSocket() = default;
    ~ProbeSocket();
    ProbeSocket(const ProbeSocket&) = delete;
    ProbeSocket& operator=(const ProbeSocket&) = delete;

    // Connects to the proxy at address ("ip:port"; port 80 without ":";
    // dotted IPv4 only, no name lookup).  waitMs limits each wait, deadline
    // the whole probe until Close().
    Task<ProbeStep> Connect(const std::string& address, int waitMs, Clock::time_point deadline);
    // Connects anew to address within the limits of the last Connect.
    Task<ProbeStep> Reconnect(const std::string& address) { return Connect(address, waitMs_, deadline_); }
    // Sends all of data; kFailed when the peer is gone, kTimedOut when it
    // takes nothing within the limits.
    Task<ProbeStep> SendAll(std::string_view data);
    // Waits until the socket is ready for events (EPOLLIN, EPOLLOUT) after
    // a read or write found it drained (see Drained); kFailed when the loop
    // was killed or there is no connection.
    class Readiness;
    Readiness Wait(uint32_t events);
    // The last read or write found nothing to do: the next Wait waits for
    // news from the kernel.
    void Drained(uint32_t events);
    // Waits for data and appends what came, at most most bytes, to text;
    // kFailed at the peer's end or on an error.  What a read brought beyond
    // most waits for the next call, so a step that takes only its own
    // answer leaves the far end's bytes to the next.
    Task<ProbeStep> ReceiveSome(std::string& text, std::size_t most = 4096);
    // Hands over what came and no step took yet: the first bytes of the far
    // end, for a tunnel whose bytes go past this socket (TLS).
    std::string TakeReceived() { return std::exchange(pending_, {}); }
    // Receives a reply head: everything up to and including the first empty
    // line goes to head, whatever came after it to rest.  kFailed when the
    // peer ends first or the head grows beyond limit bytes.
    Task<ProbeStep> ReceiveHead(std::string& head, std::string& rest, std::size_t limit);

    // Brings the probe's deadline forward to deadline, if it is later.
    void LimitDeadline(Clock::time_point deadline) { deadline_ = std::min(deadline_, deadline); }

    int Fd() const { return fd_; }
    void Close();
    // True when the loop of this socket's thread was killed.
    bool Killed() const;

private:
    Clock::time_point WaitDeadline() const;

    EventLoop* loop_ = nullptr;  // the loop the connection is registered with
    int fd_ = -1;
    int registration_ = -1;
    int waitMs_ = 0;
    Clock::time_point deadline_{};
    // Received beyond what the last ReceiveSome asked for; one read of a
    // whole buffer instead of one per step saves a read that finds nothing.
    std::string pending_;
    // A read emptied the socket after the peer had ended its side.
    bool peerEnded_ = false;
};

class ProbeSocket::Readiness {
public:
    Readiness(EventLoop* loop, int registration, uint32_t events, Clock::time_point deadline)
        : wait_(loop ? loop->WaitFor(registration, events, deadline) : std::optional<EventLoop::Readiness>()) {}
    bool await_ready() { return !wait_ || wait_->await_ready(); }
    void await_suspend(std::coroutine_handle<> waiter) { wait_->await_suspend(waiter); }
    ProbeStep await_resume() {
        if (!wait_) return ProbeStep::kFailed;
        switch (wait_->await_resume()) {
        case WaitEnd::kReady: return ProbeStep::kDone;
        case WaitEnd::kTimedOut: return ProbeStep::kTimedOut;
        default: return ProbeStep::kFailed;
        }
    }

private:
    std::optional<EventLoop::Readiness> wait_;
};

inline ProbeSocket::Readiness ProbeSocket::Wait(uint32_t events) {
    return Readiness(fd_ >= 0 ? loop_ : nullptr, registration_, events, WaitDeadline());
}

// Closes a probe's socket when the probe ends, however it ends.
class ProbeSocketCloser {
public:
    explicit ProbeSocketCloser(ProbeSocket& socket) : socket_(socket) {}
    ~ProbeSocketCloser() { socket_.Close(); }
    ProbeSocketCloser(const ProbeSocketCloser&) = delete;
    ProbeSocketCloser& operator=(const ProbeSocketCloser&) = delete;

private:
    ProbeSocket& socket_;
};
