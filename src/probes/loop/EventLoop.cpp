/*
 * Runs coroutine tasks on one thread over epoll. Spawn queues a task; Run starts queued tasks and
 * blocks in epoll_wait until the nearest deadline. It hands each event to its slot, resuming the
 * coroutine waiting there, then ends waits whose deadline passed. A slot keeps edge-triggered
 * readiness bits until cleared, a registration count that makes events of a closed descriptor
 * stale, and a wait count that makes old deadline entries stale. Kill sets an atomic flag and
 * writes the eventfd, waking a blocked loop, which then fails every wait. Run returns when no
 * spawned task is live.
 */
#include "probes/loop/EventLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace {

// The loop whose Run() is active on this thread; Run restores the previous value on return.
thread_local EventLoop* currentLoop = nullptr;

// An error or a hang-up wakes readers and writers alike: the next read or
// write sees it.
constexpr uint32_t kBroken = EPOLLERR | EPOLLHUP;

// What ends a wait for events.  The peer's end stays news for readers until
// they read it: it comes once, often with the last data, and a reader that
// found the socket drained of that data must not wait for another edge.
uint32_t Wakers(uint32_t events) { return events | kBroken | ((events & EPOLLIN) ? uint32_t{EPOLLRDHUP} : 0u); }
// Marks eventfd events. A socket's event data holds the slot id in the high 32 bits and the
// registration count in the low 32.
constexpr uint64_t kWakeData = ~uint64_t{0};

}  // namespace

struct EventLoop::Detached {
    struct promise_type {
        Detached get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        // Never suspending at the end lets the frame free itself once Drive returns.
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

EventLoop::Detached EventLoop::Drive(EventLoop& loop, Task<Nothing> task) {
    co_await task;
    // Counted down only after the task ended, so Run keeps turning while any spawned task is
    // unfinished.
    --loop.live_;
}

EventLoop::EventLoop() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeData;
    if (epoll_ >= 0 && wake_ >= 0) epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
}

EventLoop::~EventLoop() {
    if (wake_ >= 0) close(wake_);
    if (epoll_ >= 0) close(epoll_);
}

EventLoop* EventLoop::Current() { return currentLoop; }

void EventLoop::Spawn(Task<Nothing> task) {
    ++live_;
    toStart_.push_back(Drive(*this, std::move(task)).handle);
    // Inside Run() the task starts with the loop's next turn.
}

void EventLoop::Kill() {
    killed_.store(true, std::memory_order_release);
    const uint64_t one = 1;
    // A full counter already wakes the loop.
    [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
}

int EventLoop::NewSlot() {
    if (!freeSlots_.empty()) {
        const int id = freeSlots_.back();
        freeSlots_.pop_back();
        return id;
    }
    slots_.emplace_back();
    return static_cast<int>(slots_.size() - 1);
}

int EventLoop::Register(int fd) {
    const int id = NewSlot();
    Slot& slot = slots_[id];
    slot.ready = 0;
    // Bumped on every use of the slot, so an event still queued for an earlier descriptor in this
    // slot fails the check in Dispatch.
    ++slot.registration;
    if (fd >= 0) {
        epoll_event event{};
        // Edge-triggered: the kernel reports a change once, and its bits stay in ready until a
        // reader or writer clears them after draining.
        event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        event.data.u64 = (uint64_t(uint32_t(id)) << 32) | slot.registration;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
            Unregister(id);
            return -1;
        }
    }
    return id;
}

void EventLoop::Unregister(int id) {
    Slot& slot = slots_[id];
    // Both counts move on, so events for the old descriptor and a pending wait's deadline no
    // longer match. The waiter is dropped without being resumed.
    ++slot.registration;
    ++slot.wait;
    slot.waiter = {};
    freeSlots_.push_back(id);
}

void EventLoop::Suspend(int id, uint32_t events, Clock::time_point deadline, std::coroutine_handle<> waiter) {
    Slot& slot = slots_[id];
    slot.waiter = waiter;
    slot.events = events;
    // A new wait number: any deadline entry left from an earlier wait on this slot is skipped when
    // it comes due.
    ++slot.wait;
    deadlines_.push_back({deadline, id, slot.wait});
    std::push_heap(deadlines_.begin(), deadlines_.end(), std::greater<>());
}

void EventLoop::Finish(int id, WaitEnd end) {
    Slot& slot = slots_[id];
    std::coroutine_handle<> waiter = std::exchange(slot.waiter, {});
    slot.end = end;
    // Ending the wait retires its deadline entry too; the waiter runs before Finish returns.
    ++slot.wait;
    waiter.resume();
}

bool EventLoop::Readiness::await_ready() {
    Slot& slot = loop_.slots_[id_];
    // A kill is checked first, so it fails a wait even with readiness pending. Readiness comes
    // next, then an elapsed deadline; each ends the wait without suspending.
    if (loop_.Killed()) {
        slot.end = WaitEnd::kKilled;
        return true;
    }
    if (slot.ready & Wakers(events_)) {
        slot.end = WaitEnd::kReady;
        return true;
    }
    if (deadline_ <= Clock::now()) {
        slot.end = WaitEnd::kTimedOut;
        return true;
    }
    return false;
}

void EventLoop::Readiness::await_suspend(std::coroutine_handle<> waiter) {
    loop_.Suspend(id_, events_, deadline_, waiter);
}

bool EventLoop::Sleep::await_ready() {
    if (loop_.Killed()) end_ = WaitEnd::kKilled;
    return end_ == WaitEnd::kKilled || deadline_ <= Clock::now();
}

void EventLoop::Sleep::await_suspend(std::coroutine_handle<> waiter) {
    // A slot with no descriptor, held only while sleeping, lets the deadline heap resume a sleep
    // like any other wait.
    id_ = loop_.Register(-1);
    loop_.Suspend(id_, 0, deadline_, waiter);
}

WaitEnd EventLoop::Sleep::await_resume() {
    if (id_ < 0) return end_;
    const WaitEnd end = loop_.slots_[id_].end;
    loop_.Unregister(id_);
    // Woken by its deadline, a sleep ended as it should.
    return end == WaitEnd::kTimedOut ? WaitEnd::kReady : end;
}

void EventLoop::Dispatch(uint64_t data, uint32_t events) {
    const int id = static_cast<int>(data >> 32);
    Slot& slot = slots_[id];
    if (slot.registration != static_cast<uint32_t>(data)) return;  // a descriptor closed since
    // Bits accumulate across events; a waiter for other events keeps waiting.
    slot.ready |= events & (EPOLLIN | EPOLLOUT | EPOLLRDHUP | kBroken);
    if (slot.waiter && (slot.ready & Wakers(slot.events))) Finish(id, WaitEnd::kReady);
}

void EventLoop::ExpireDeadlines() {
    const Clock::time_point now = Clock::now();
    while (!deadlines_.empty() && deadlines_.front().at <= now) {
        std::pop_heap(deadlines_.begin(), deadlines_.end(), std::greater<>());
        const Deadline due = deadlines_.back();
        deadlines_.pop_back();
        const Slot& slot = slots_[due.id];
        if (slot.waiter && slot.wait == due.wait) Finish(due.id, WaitEnd::kTimedOut);
    }
}

void EventLoop::FailEveryWait() {
    // Indexes rather than iterators: a resumed task may register and so add slots while this loop
    // runs.
    for (std::size_t id = 0; id < slots_.size(); ++id)
        if (slots_[id].waiter) Finish(static_cast<int>(id), WaitEnd::kKilled);
}

int EventLoop::NextTimeoutMs() const {
    // Queued tasks must start at once, so epoll_wait only polls. With no deadlines, -1 blocks
    // until an event comes.
    if (!toStart_.empty()) return 0;
    if (deadlines_.empty()) return -1;
    const auto left = deadlines_.front().at - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up: a wake before the deadline would only sleep again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Example: 1.2 ms left waits 2 ms. Anything beyond an hour is capped, which keeps the value
    // within int.
    return static_cast<int>(std::min<long long>(ms, 60 * 60 * 1000));
}

void EventLoop::Run() {
    EventLoop* outer = std::exchange(currentLoop, this);
    epoll_event events[256];
    while (live_ > 0) {
        // Tasks started here may spawn more, so this repeats until none is queued.
        while (!toStart_.empty()) {
            std::vector<std::coroutine_handle<>> starting;
            starting.swap(toStart_);
            for (std::coroutine_handle<> task : starting) task.resume();
        }
        if (live_ == 0) break;
        const int count = epoll_wait(epoll_, events, 256, NextTimeoutMs());
        if (count < 0 && errno != EINTR) {
            // No epoll: every wait fails at once, so the tasks end.
            killed_.store(true, std::memory_order_release);
        }
        for (int i = 0; i < count; ++i) {
            // Reading resets the eventfd counter so a later write wakes the loop again; the flag
            // itself is checked after the events.
            if (events[i].data.u64 == kWakeData) {
                uint64_t value;
                [[maybe_unused]] ssize_t read = ::read(wake_, &value, sizeof value);
                continue;
            }
            Dispatch(events[i].data.u64, events[i].events);
        }
        // After dispatch, so waits that events already ended are not failed too; before deadlines,
        // so a killed wait ends as killed.
        if (Killed()) FailEveryWait();
        ExpireDeadlines();
    }
    currentLoop = outer;
}
