#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

// How one step of a probe ended.
enum class ProbeStep { kDone, kFailed, kTimedOut };

// The TCP connection of one probe through one proxy, shared with the
// worker's kill hook: Kill() shuts the socket down from any thread, so that
// a waiting poll returns at once, and refuses every later Connect().
//
// Every wait is limited by the per-wait time limit and by the probe's
// overall deadline, whichever comes first, so that a proxy dripping a byte
// now and then cannot hold a worker for long.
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
    ProbeStep Connect(const std::string& address, int waitMs, Clock::time_point deadline);
    // Sends all of data; kFailed when the peer is gone, kTimedOut when it
    // takes nothing within the limits.
    ProbeStep SendAll(std::string_view data);
    // Waits for events (POLLIN, POLLOUT); kFailed when the socket was shut
    // down or broke.
    ProbeStep Wait(short events);
    // Waits for data and appends what came to text; kFailed at the peer's
    // end or on an error.
    ProbeStep ReceiveSome(std::string& text);
    // Receives a reply head: everything up to and including the first empty
    // line goes to head, whatever came after it to rest.  kFailed when the
    // peer ends first or the head grows beyond limit bytes.
    ProbeStep ReceiveHead(std::string& head, std::string& rest, std::size_t limit);

    int Fd() const { return fd_; }
    void Close();
    void Kill();
    bool Killed();

private:
    int WaitLimitMs() const;

    std::mutex lock_;  // Kill() and the probe's thread both touch fd_
    int fd_ = -1;
    bool killed_ = false;
    int waitMs_ = 0;
    Clock::time_point deadline_{};
};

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
