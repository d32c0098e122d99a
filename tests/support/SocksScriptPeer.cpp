#include "support/SocksScriptPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/LoopbackListener.h"

SocksScriptPeer::SocksScriptPeer(const std::string& address, std::vector<std::string> replies, End end, int byteGapMs)
    : replies_(std::move(replies)), end_(end), byteGapMs_(byteGapMs) {
    listener_ = ListenOnLoopback(address, port_);
    if (listener_ < 0) return;
    thread_ = std::thread([this] { Serve(); });
}

SocksScriptPeer::~SocksScriptPeer() {
    stopping_ = true;
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

void SocksScriptPeer::Serve() {
    while (!stopping_) {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        Answer(fd);
        if (end_ == End::kReset) {
            linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        } else {
            // Closed with the client's next request unread, the kernel would
            // answer it with a reset that can wipe out the script's last bytes
            // before the client reads them: end the sending side and wait
            // for the client to go.
            shutdown(fd, SHUT_WR);
            while (WaitForClient(fd)) {
            }
        }
        close(fd);
    }
}

// True when the client sent something; false when it went or we stop.
bool SocksScriptPeer::WaitForClient(int fd) {
    char sink[4096];
    while (!stopping_) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        ssize_t n = recv(fd, sink, sizeof sink, 0);
        return n > 0;
    }
    return false;
}

void SocksScriptPeer::Answer(int fd) {
    auto sendReply = [&](const std::string& reply) {
        for (char byte : reply) {
            if (stopping_) return false;
            if (byteGapMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(byteGapMs_));
            if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return false;
        }
        return true;
    };
    for (const std::string& reply : replies_) {
        if (!WaitForClient(fd) || !sendReply(reply)) return;
    }
    if (end_ == End::kHold) {
        while (WaitForClient(fd)) {
        }
    }
    while (end_ == End::kEndless && !replies_.empty() && sendReply(replies_.back())) {
    }
}
