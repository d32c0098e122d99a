#pragma once

#include <atomic>
#include <string>
#include <thread>

// A tarpit on loopback: it accepts one connection at a time, reads what
// comes, and answers one byte per interval for as long as the client keeps
// the connection, up to a number of bytes.  It notes when a client closed a
// connection while it was still dripping.  head, when given, is sent whole
// at once before the drip (a reply's status line and headers, say).
class DripPeer {
public:
    DripPeer(const std::string& address, int intervalMs, int maxBytes, std::string head = {});
    ~DripPeer();
    DripPeer(const DripPeer&) = delete;
    DripPeer& operator=(const DripPeer&) = delete;

    int Port() const { return port_; }
    // Connections the client closed before the drip was through.
    int ClosedByClient() const { return closedByClient_.load(); }
    // Connections still held open by the peer at this moment.
    int Open() const { return open_.load(); }

private:
    void Serve();
    void Drip(int fd);

    int listener_ = -1;
    int port_ = 0;
    int intervalMs_;
    int maxBytes_;
    std::string head_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> closedByClient_{0};
    std::atomic<int> open_{0};
    std::thread thread_;
};
