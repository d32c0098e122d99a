// The probe connection's view of how a peer ends: a refused connection
// fails the connect, a peer's end after its last byte ends the reading at
// once (whatever the size of that last read), and a peer that stays after
// its reply holds the reader until the time limit.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "probes/connect/ProbeSocket.h"

namespace {

using namespace std::chrono_literals;
using Clock = ProbeSocket::Clock;

constexpr char kPeerHost[] = "127.31.0.1";

// A listener on kPeerHost that answers its one client with reply bytes,
// then ends the connection or, with stays, keeps it until the test ends.
class ReplyPeer {
public:
    ReplyPeer(std::size_t reply, bool stays) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, kPeerHost, &address.sin_addr);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, reply, stays] {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            const std::string bytes(reply, 'r');
            [[maybe_unused]] ssize_t sent = send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (stays) {
                char sink[64];
                // Until the client lets go.
                while (recv(client, sink, sizeof sink, 0) > 0) {
                }
            }
            close(client);
        });
    }
    ~ReplyPeer() {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    std::string Address() const { return std::string(kPeerHost) + ":" + std::to_string(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The address of a port nobody listens on.
std::string ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, kPeerHost, &address.sin_addr);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return std::string(kPeerHost) + ":" + std::to_string(ntohs(address.sin_port));
}

struct Outcome {
    ProbeStep connected = ProbeStep::kFailed;
    std::size_t received = 0;
    ProbeStep last = ProbeStep::kDone;  // the step that ended the reading
};

Task<Outcome> ReadAll(const std::string& address, int waitMs) {
    Outcome outcome;
    ProbeSocket socket;
    outcome.connected = co_await socket.Connect(address, waitMs, Clock::now() + 10s);
    if (outcome.connected != ProbeStep::kDone) co_return outcome;
    for (;;) {
        std::string piece;
        const ProbeStep step = co_await socket.ReceiveSome(piece, 1399);
        outcome.received += piece.size();
        if (step != ProbeStep::kDone) {
            outcome.last = step;
            co_return outcome;
        }
    }
}

TEST(ProbeSocket, HowThePeerEndsDecidesHowTheReadingEnds) {
    struct Case {
        const char* name;
        std::size_t reply;
        bool stays;
        ProbeStep last;
        Clock::duration within;
    } cases[] = {
        {"short reply, then the end", 100, false, ProbeStep::kFailed, 1s},
        {"reply of exactly one read buffer, then the end", 4096, false, ProbeStep::kFailed, 1s},
        {"reply longer than one read, then the end", 9000, false, ProbeStep::kFailed, 1s},
        {"reply, then the peer stays", 100, true, ProbeStep::kTimedOut, 3s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyPeer peer(c.reply, c.stays);
        EventLoop loop;
        const auto started = Clock::now();
        const Outcome outcome = loop.RunToEnd(ReadAll(peer.Address(), 300));
        EXPECT_EQ(outcome.connected, ProbeStep::kDone);
        EXPECT_EQ(outcome.received, c.reply);
        EXPECT_EQ(outcome.last, c.last);
        EXPECT_LT(Clock::now() - started, c.within);
        if (c.stays) {
            EXPECT_GE(Clock::now() - started, 300ms);
        }
    }
}

TEST(ProbeSocket, ARefusedConnectionFailsTheConnect) {
    EventLoop loop;
    const auto started = Clock::now();
    const Outcome outcome = loop.RunToEnd(ReadAll(ClosedPort(), 2000));
    EXPECT_EQ(outcome.connected, ProbeStep::kFailed);
    EXPECT_LT(Clock::now() - started, 1s);
}

}  // namespace
