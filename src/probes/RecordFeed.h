#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "model/ProxyRecord.h"

// Records a reader hands to a pass while it runs: the command line tests
// its input while it reads it.  The feed owns every record until the run
// takes them into its list.  The reader waits while `window` records wait
// to be handed out, so input not yet tested costs bounded memory however
// long the input.
class RecordFeed {
public:
    explicit RecordFeed(std::size_t window) : window_(window) {}
    // Frees the records nobody took.
    ~RecordFeed();
    RecordFeed(const RecordFeed&) = delete;
    RecordFeed& operator=(const RecordFeed&) = delete;

    // The reader: appends record, whose index becomes its place in the
    // feed; false (the record freed) once the feed is cancelled.
    bool Push(std::unique_ptr<CProxyRecord> record);
    // The reader: no more records come.
    void End();
    // Any thread: the reader's waits and pushes fail from now on.
    void Cancel();
    // Whether the feed was cancelled (or taken by the run).
    bool Cancelled();
    // Waits for the first record or the end; the records pushed so far.
    std::size_t WaitForFirst();

    enum class Take { kTaken, kLater, kEnded };
    // The pass, under its dispatch lock: moves the waiting records to the
    // end of queue; kLater when none waits but more may come.
    Take MoveInto(std::vector<CProxyRecord*>& queue);
    // Any thread: the records pushed and not yet taken by the run.
    std::size_t Count();
    // Any thread: the record at place i, which was pushed.
    CProxyRecord* At(std::size_t i);
    // The run, once no pass reads the feed: every record in input order,
    // now owned by the caller; the feed is cancelled.
    std::vector<CProxyRecord*> TakeAll();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    const std::size_t window_;
    std::deque<CProxyRecord*> all_;
    std::size_t handedOut_ = 0;  // all_[0, handedOut_) went to the pass
    bool ended_ = false;
    bool cancelled_ = false;
};
