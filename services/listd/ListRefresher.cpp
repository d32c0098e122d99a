/*
 * Runs Refresh on its own thread each period, or as soon as After queues a resume, and then calls
 * the resumes taken for that pass; Stop sets the flag, wakes the thread and joins it.
 */
#include "ListRefresher.h"

ListRefresher::ListRefresher(CListService& lists, std::chrono::milliseconds every)
    : lists_(lists), every_(every), thread_([this] { Run(); }) {}

ListRefresher::~ListRefresher() { Stop(); }

bool ListRefresher::After(std::function<void()> resume) {
    {
        std::lock_guard guard(lock_);
        if (stopping_) return false;
        waiting_.push_back(std::move(resume));
    }
    wake_.notify_one();
    return true;
}

void ListRefresher::Stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void ListRefresher::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        // The wait also ends on timeout, so a pass runs every period even with nothing waiting.
        wake_.wait_for(guard, every_, [this] { return stopping_ || !waiting_.empty(); });
        // Taken before the refresh: whoever asks during it gets another one.
        std::vector<std::function<void()>> ready = std::move(waiting_);
        waiting_.clear();
        const bool last = stopping_;
        guard.unlock();
        // On the stopping pass with no one waiting, no refresh is made.
        if (!last || !ready.empty()) lists_.Refresh();
        for (auto& resume : ready) resume();
        guard.lock();
        if (last && waiting_.empty()) return;
    }
}
