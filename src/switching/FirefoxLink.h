#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Where the Firefox add-on listens for proxy states and where it greets us.
struct FirefoxEndpoints {
    std::string host = "127.0.0.1";
    uint16_t pushPort = 8182;
    uint16_t greetingPort = 8183;
};

// The three lines the add-on reads: the mode, then ip and port (or "--" and
// "--" for a direct connection), each ended by CR LF.
std::string FirefoxStateMessage(int mode, std::string_view ip, std::string_view port);

// The bytes the add-on sends when Firefox starts, without a terminator.
inline constexpr std::string_view kFirefoxGreeting = "firefox_start";

// Sends proxy states to the add-on.  Each message goes on its own connection
// that is closed right after sending.  The messages are sent by one sender
// thread in the order they were pushed, so that the add-on always ends on the
// newest state (two independent threads could deliver an older state last).
// The caller never waits for the socket.
class CFirefoxNotifier {
public:
    explicit CFirefoxNotifier(FirefoxEndpoints endpoints) : endpoints_(std::move(endpoints)) {}
    // Sends what is still queued (bounded by the connect time limit), then ends.
    ~CFirefoxNotifier();
    CFirefoxNotifier(const CFirefoxNotifier&) = delete;
    CFirefoxNotifier& operator=(const CFirefoxNotifier&) = delete;

    void Push(std::string message);
    // Waits until every pushed message has been handled.
    void Flush();

    // Messages delivered / not delivered (add-on not running).
    int Sent() const { return sent_; }
    int Failed() const { return failed_; }

    // One delivery: 0 when the message was sent, 1 otherwise.
    static int SendOnce(const FirefoxEndpoints& endpoints, const std::string& message);

private:
    void Run();

    FirefoxEndpoints endpoints_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
    std::atomic<int> sent_{0};
    std::atomic<int> failed_{0};
};

// Listens on the greeting port for the add-on's start-up greeting and calls
// onGreeting for each exact greeting.  A port that is taken leaves the
// listener off; pushes still work without it.
class CFirefoxStartListener {
public:
    explicit CFirefoxStartListener(FirefoxEndpoints endpoints) : endpoints_(std::move(endpoints)) {}
    ~CFirefoxStartListener() { Stop(); }
    CFirefoxStartListener(const CFirefoxStartListener&) = delete;
    CFirefoxStartListener& operator=(const CFirefoxStartListener&) = delete;

    // False when the socket could not be bound or listened on.
    bool Start(std::function<void()> onGreeting);
    // Closes the listening socket and waits for the thread to end.
    void Stop();
    bool Running() const { return running_; }

private:
    void Run();

    FirefoxEndpoints endpoints_;
    std::function<void()> onGreeting_;
    int socket_ = -1;
    std::atomic<bool> running_{false};
    std::thread thread_;
};
