#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The per-proxy lines of "vantor check", written while the run goes on.
// Lines are handed over from the probes' loop threads and written by a
// thread of its own, so a slow reader of standard output never holds a
// loop: only the hand-over takes a lock.
class CCheckStream {
public:
    enum class Order { kInput, kFinished };

    // Proxies are numbered from 0 in input order.
    CCheckStream(FILE* out, Order order);
    // Finishes.
    ~CCheckStream();
    CCheckStream(const CCheckStream&) = delete;
    CCheckStream& operator=(const CCheckStream&) = delete;

    // From any thread: the final lines of the proxy at position (empty when
    // it prints nothing).  A position given again is ignored, so a proxy is
    // printed once however many passes report it.
    void Final(std::size_t position, std::string lines);
    // Whether position was given already.
    bool IsFinal(std::size_t position);
    // Waits until every line given is written (in input order, every
    // position up to the last given must have been given) or writing failed; false, with
    // errno as the failed write left it, when standard output refused them.
    bool Finish();
    // A write failed: nothing more is written, and the run may as well stop.
    bool Failed() const { return failed_.load(); }

private:
    void WriterBody();

    FILE* out_;
    Order order_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<bool> given_;                   // by position
    std::map<std::size_t, std::string> ready_;  // by input position, or by arrival
    std::size_t arrivals_ = 0;
    std::size_t next_ = 0;                      // the key the writer waits for
    bool finishing_ = false;
    int error_ = 0;
    std::atomic<bool> failed_{false};
    std::thread writer_;
};
