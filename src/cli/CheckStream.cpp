/*
 * Writes each proxy's final lines on a writer thread started in the constructor, ordered by a key:
 * the input position, or for kFinished the arrival count. Final stores the lines in ready_ under
 * the lock and wakes the writer only when their key is the one it waits for. The writer drains
 * every consecutive key from next_, writes outside the lock and records the first failure. Finish
 * sets finishing_ and joins the writer.
 */
#include "cli/CheckStream.h"

#include <cerrno>

CCheckStream::CCheckStream(FILE* out, Order order)
    : out_(out), order_(order), writer_(&CCheckStream::WriterBody, this) {}

CCheckStream::~CCheckStream() { Finish(); }

void CCheckStream::Final(std::size_t position, std::string lines) {
    std::lock_guard guard(lock_);
    // given_ grows to cover any position, so positions may arrive in any order.
    if (position >= given_.size()) given_.resize(position + 1, false);
    if (given_[position]) return;
    given_[position] = true;
    // In finished order the key is the arrival count, so lines go out as they come; a repeated
    // position returns above and takes no count.
    const std::size_t key = order_ == Order::kInput ? position : arrivals_++;
    ready_.emplace(key, std::move(lines));
    if (key == next_) wake_.notify_one();
}

bool CCheckStream::IsFinal(std::size_t position) {
    std::lock_guard guard(lock_);
    return position < given_.size() && given_[position];
}

bool CCheckStream::Finish() {
    {
        std::lock_guard guard(lock_);
        finishing_ = true;
        wake_.notify_one();
    }
    if (writer_.joinable()) writer_.join();
    if (failed_) errno = error_;
    return !failed_;
}

void CCheckStream::WriterBody() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return finishing_ || (!ready_.empty() && ready_.begin()->first == next_); });
        // Every line that can go now goes in one write.
        std::string text;
        while (!ready_.empty() && ready_.begin()->first == next_) {
            text += ready_.begin()->second;
            ready_.erase(ready_.begin());
            ++next_;
        }
        // The writer stops once finishing and the next key is absent, so lines waiting behind a
        // position never given are not written.
        const bool last = finishing_ && (ready_.empty() || ready_.begin()->first != next_);
        // After a failure, lines are still drained from ready_ but no longer written.
        if (!text.empty() && !failed_) {
            // The lock is released for the write, so Final is not held up by a slow standard
            // output.
            guard.unlock();
            const bool written = std::fwrite(text.data(), 1, text.size(), out_) == text.size();
            const bool ok = std::fflush(out_) == 0 && written && !std::ferror(out_);
            const int error = errno;
            guard.lock();
            if (!ok) {
                error_ = error;
                failed_ = true;
            }
        }
        if (last) return;
    }
}
