#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A hostile SOCKS peer on loopback for the faults no real server shows: on
// each connection it waits for the client's bytes, answers each of them
// with the next reply of its script (after a pause per byte, for a peer that
// drips), and then ends as told.  One connection at a time.
class SocksScriptPeer {
public:
    enum class End {
        kClose,    // closes the connection
        kReset,    // resets it (RST)
        kHold,     // keeps it open, silent, until the client goes
        kEndless,  // sends the last reply again and again
    };
    SocksScriptPeer(const std::string& address, std::vector<std::string> replies, End end, int byteGapMs = 0);
    ~SocksScriptPeer();
    SocksScriptPeer(const SocksScriptPeer&) = delete;
    SocksScriptPeer& operator=(const SocksScriptPeer&) = delete;

    int Port() const { return port_; }
    int Connections() const { return connections_.load(); }

private:
    void Serve();
    void Answer(int fd);
    bool WaitForClient(int fd);

    int listener_ = -1;
    int port_ = 0;
    std::vector<std::string> replies_;
    End end_;
    int byteGapMs_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};
