#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

// The open connections of the service, each with the request it is on, and
// a watch that ends a connection whose request head takes longer than its
// deadline: the HTTP library only times out connections that send nothing,
// so a client that drips a byte a second would otherwise keep its
// connection for ever.
class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    // One connection's state; the serving threads touch only their own.
    struct Record {
        int fd = -1;
        std::string target;  // the current request's target as sent
        std::string method;
        std::string version;
        int status = 0;      // of the reply queued, 0 before one is
        std::size_t bytes = 0;
        bool headSeen = false;  // the library handed the request's head over
        bool waited = false;    // the request already waited for a list to be read
        // Guarded by the watch's lock:
        Clock::time_point headStarted;
        bool headDone = false;
    };

    explicit ConnectionWatch(std::chrono::milliseconds headLimit);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    Record* Opened(int fd);
    // The head of the record's request arrived in time.
    void HeadArrived(Record& record);
    // The request is done; the next one on the connection gets a fresh deadline.
    void RequestEnded(Record& record);
    void Closed(Record* record);

private:
    void Watch();

    const std::chrono::milliseconds headLimit_;
    std::mutex lock_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::unordered_set<Record*> open_;
    std::thread thread_;
};
