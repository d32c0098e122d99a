/*
 * A bounded hand-off from the reader to a pass. Push blocks while window_ records wait unhanded,
 * and MoveInto moves that tail into the pass's queue and wakes the reader. End, Cancel or TakeAll
 * release every waiter, and one mutex with one condition variable carries every change.
 */
#include "probes/RecordFeed.h"

RecordFeed::~RecordFeed() {
    // Records still here were never taken by TakeAll, which empties all_, so the feed still owns
    // them.
    for (CProxyRecord* record : all_) delete record;
}

bool RecordFeed::Push(std::unique_ptr<CProxyRecord> record) {
    std::unique_lock guard(lock_);
    // all_.size() - handedOut_ counts the records not yet handed out: with window 4, 10 pushed and
    // 6 handed out, Push waits for MoveInto.
    changed_.wait(guard, [this] { return cancelled_ || all_.size() - handedOut_ < window_; });
    if (cancelled_) return false;
    record->index = static_cast<uint32_t>(all_.size());
    all_.push_back(record.release());
    changed_.notify_all();
    return true;
}

void RecordFeed::End() {
    std::lock_guard guard(lock_);
    ended_ = true;
    changed_.notify_all();
}

void RecordFeed::Cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    changed_.notify_all();
}

bool RecordFeed::Cancelled() {
    std::lock_guard guard(lock_);
    return cancelled_;
}

std::size_t RecordFeed::WaitForFirst() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return ended_ || cancelled_ || !all_.empty(); });
    return all_.size();
}

RecordFeed::Take RecordFeed::MoveInto(std::vector<CProxyRecord*>& queue) {
    std::lock_guard guard(lock_);
    // kLater keeps the pass polling only while the reader may still push.
    if (handedOut_ == all_.size()) return ended_ || cancelled_ ? Take::kEnded : Take::kLater;
    queue.insert(queue.end(), all_.begin() + static_cast<std::ptrdiff_t>(handedOut_), all_.end());
    handedOut_ = all_.size();
    changed_.notify_all();
    return Take::kTaken;
}

std::size_t RecordFeed::Count() {
    std::lock_guard guard(lock_);
    return all_.size();
}

CProxyRecord* RecordFeed::At(std::size_t i) {
    std::lock_guard guard(lock_);
    return all_[i];
}

std::vector<CProxyRecord*> RecordFeed::TakeAll() {
    std::lock_guard guard(lock_);
    std::vector<CProxyRecord*> records(all_.begin(), all_.end());
    all_.clear();
    handedOut_ = 0;
    // Records pushed from now on would belong to no list.
    cancelled_ = true;
    changed_.notify_all();
    return records;
}
