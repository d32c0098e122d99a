#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "model/ProxyKind.h"

// Where the Firefox add-on listens for proxy states and where it greets us.
struct FirefoxEndpoints {
    std::string host = "127.0.0.1";
    uint16_t pushPort = 8182;
    uint16_t greetingPort = 8183;
};

// The lines the add-on reads: the mode, then ip and port (or "--" and "--"
// for a direct connection), then for a SOCKS proxy its scheme ("socks4",
// "socks5"), each ended by CR LF.  An HTTP proxy's message is the three
// lines it always was; a kind not found yet goes as HTTP.
std::string FirefoxStateMessage(int mode, std::string_view ip, std::string_view port,
                                ProxyKind kind = ProxyKind::kHttp);

// The bytes the add-on sends when Firefox starts, without a terminator.
inline constexpr std::string_view kFirefoxGreeting = "firefox_start";

// Sends proxy states to the add-on.  Each message goes on its own connection
// that is closed right after sending, from one sender thread, so the add-on
// always ends on the newest state.  Only the newest state matters: a state
// not yet sent is replaced by the next one, so a hung add-on (a port that
// never accepts) holds back at most one message, never a growing queue.  The
// caller never waits for the socket.
class CFirefoxNotifier {
public:
    // How long the end of the program waits for the last state to go out.
    static constexpr std::chrono::milliseconds kExitWait{500};

    // warn is told, once until a state goes out again, when the add-on's
    // port belongs to another user; it may be called on the sender thread.
    explicit CFirefoxNotifier(FirefoxEndpoints endpoints, std::function<void(const std::string&)> warn = {});
    // Gives the state still to be sent at most kExitWait, then abandons it.
    ~CFirefoxNotifier();
    CFirefoxNotifier(const CFirefoxNotifier&) = delete;
    CFirefoxNotifier& operator=(const CFirefoxNotifier&) = delete;

    void Push(std::string message);
    // Waits until the newest pushed state has been handled (sent, or given
    // up after the connect limit).
    void Flush();

    // Messages delivered / not delivered (add-on not running or hung).
    int Sent() const { return sent_; }
    int Failed() const { return failed_; }

    // One delivery: 0 when the message was sent, 1 when it was not, 2 when
    // the port belongs to another user and nothing was sent.  The
    // connection stays open until the add-on's host closes it (or the
    // connect limit passes), so that the host can see whose it is.  A byte
    // written to cancelFd (when given) abandons a connect still under way.
    enum : int { kSent = 0, kNotSent = 1, kForeignPort = 2 };
    static int SendOnce(const FirefoxEndpoints& endpoints, const std::string& message, int cancelFd = -1);

private:
    void Run();

    FirefoxEndpoints endpoints_;
    std::function<void(const std::string&)> warn_;
    bool warned_ = false;  // sender thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::string> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    int cancelPipe_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<int> sent_{0};
    std::atomic<int> failed_{0};
};

// Serves a loopback TCP port on which peers of this user send one short
// message per connection: each connection's first receive (at most 255
// bytes) is its message, handed to onMessage on the listener's thread.  A
// connection from another user's program is closed unread.  All connections
// are watched together, each with its own time limit, so that idle, broken
// or hostile peers cost only themselves: an error on one connection closes
// that connection, and a burst of idle ones neither delays a real message
// nor runs out of descriptors (the oldest idle one makes room).
class CLoopbackMessageListener {
public:
    static constexpr std::chrono::milliseconds kMessageLimit{2000};
    static constexpr size_t kMaxWaiting = 256;

    CLoopbackMessageListener(std::string host, uint16_t port) : host_(std::move(host)), port_(port) {}
    ~CLoopbackMessageListener() { Stop(); }
    CLoopbackMessageListener(const CLoopbackMessageListener&) = delete;
    CLoopbackMessageListener& operator=(const CLoopbackMessageListener&) = delete;

    // False when the port could not be bound or listened on.
    bool Start(std::function<void(std::string_view message)> onMessage);
    // Connections closed unread: no program of this user held their other
    // end (another account's, or one that left before its message was read).
    int Refused() const { return refused_.load(); }
    // Ends the thread and closes every socket; returns at once.
    void Stop();
    bool Running() const { return running_; }

private:
    void Run();

    std::string host_;
    uint16_t port_;
    std::function<void(std::string_view)> onMessage_;
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> running_{false};
    std::atomic<int> refused_{0};
    std::thread thread_;
};

// Listens on the greeting port for the add-on's start-up greeting and calls
// onGreeting for each exact greeting.  A port that is taken leaves the
// listener off; pushes still work without it.
class CFirefoxStartListener {
public:
    explicit CFirefoxStartListener(const FirefoxEndpoints& endpoints)
        : listener_(endpoints.host, endpoints.greetingPort) {}

    bool Start(std::function<void()> onGreeting);
    void Stop() { listener_.Stop(); }
    bool Running() const { return listener_.Running(); }
    int Refused() const { return listener_.Refused(); }

private:
    CLoopbackMessageListener listener_;
};
