#include "ConnectionWatch.h"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>

ConnectionWatch::ConnectionWatch(std::chrono::milliseconds headLimit)
    : headLimit_(headLimit), thread_([this] { Watch(); }) {}

ConnectionWatch::~ConnectionWatch() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    stopped_.notify_all();
    thread_.join();
    for (Record* record : open_) delete record;
}

ConnectionWatch::Record* ConnectionWatch::Opened(int fd) {
    auto* record = new Record;
    record->fd = fd;
    std::lock_guard guard(lock_);
    record->headStarted = Clock::now();
    open_.insert(record);
    return record;
}

void ConnectionWatch::HeadArrived(Record& record) {
    std::lock_guard guard(lock_);
    record.headDone = true;
}

void ConnectionWatch::RequestEnded(Record& record) {
    record.status = 0;
    record.bytes = 0;
    record.headSeen = false;
    record.waited = false;
    std::lock_guard guard(lock_);
    record.headDone = false;
    record.headStarted = Clock::now();
}

void ConnectionWatch::Closed(Record* record) {
    {
        // The library closes the socket only after telling us, so the
        // watch never shuts down a descriptor that was given to another.
        std::lock_guard guard(lock_);
        open_.erase(record);
    }
    delete record;
}

void ConnectionWatch::Watch() {
    const auto tick = std::clamp(headLimit_ / 4, std::chrono::milliseconds(50), std::chrono::milliseconds(500));
    // Connections are small allocations that the C library keeps once
    // freed; after a crowd has left, the memory goes back to the system.
    constexpr std::size_t kCrowd = 256;
    std::size_t crowd = 0;
    std::unique_lock guard(lock_);
    while (!stopped_.wait_for(guard, tick, [this] { return stopping_; })) {
        crowd = std::max(crowd, open_.size());
        if (crowd >= kCrowd && open_.size() <= crowd / 2) {
            crowd = open_.size();
            guard.unlock();
            malloc_trim(0);
            guard.lock();
        }
        const Clock::time_point late = Clock::now() - headLimit_;
        for (Record* record : open_) {
            if (record->headDone || record->headStarted > late) continue;
            // The serving thread sees the end of the stream and closes it.
            ::shutdown(record->fd, SHUT_RDWR);
            record->headDone = true;
        }
    }
}
