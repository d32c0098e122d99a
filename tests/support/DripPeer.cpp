/*
 * A tarpit on a loopback socket. The constructor binds with port 0 so the system picks a port,
 * reads it back, and starts a thread in Serve. Serve polls the listener in 100 ms steps so it
 * notices stopping_, and handles one accepted connection at a time in Drip, counting it in open_
 * meanwhile. The destructor sets stopping_, shuts the listener down, joins the thread and only
 * then closes the socket.
 */
#include "support/DripPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

DripPeer::DripPeer(const std::string& address, int intervalMs, int maxBytes, std::string head)
    : intervalMs_(intervalMs), maxBytes_(maxBytes), head_(std::move(head)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    // If bind or listen fails, no thread starts and Port stays 0.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(listener_, 16) != 0) return;
    socklen_t length = sizeof where;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

DripPeer::~DripPeer() {
    stopping_ = true;
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

void DripPeer::Serve() {
    while (!stopping_) {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++open_;
        Drip(fd);
        --open_;
        close(fd);
    }
}

void DripPeer::Drip(int fd) {
    // A head that is not sent whole in one send counts as the client having closed.
    if (!head_.empty() && send(fd, head_.data(), head_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head_.size())) {
        ++closedByClient_;
        return;
    }
    char sink[4096];
    for (int sent = 0; sent < maxBytes_ && !stopping_;) {
        // The client's request is read and ignored; an end of stream or an
        // error means the client has let the connection go.
        pollfd entry{fd, POLLIN, 0};
        // Each byte waits out intervalMs while reading and discarding input, so 100 ms and 50
        // bytes, for example, hold a client for about 5 seconds.
        auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs_);
        while (!stopping_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            // A poll timeout or an interruption loops back to recompute the time left.
            if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
            ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                ++closedByClient_;
                return;
            }
        }
        if (send(fd, "x", 1, MSG_NOSIGNAL) != 1) {
            ++closedByClient_;
            return;
        }
        ++sent;
    }
}
