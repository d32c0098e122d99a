#pragma once

#include <sys/epoll.h>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <vector>

#include "probes/loop/Task.h"

// How a wait on an event loop ended.
enum class WaitEnd { kReady, kTimedOut, kKilled };

// One thread's event loop over many non-blocking sockets: epoll in edge
// mode for readiness, a deadline heap for the time limits, an eventfd for
// Kill() from other threads.  Every coroutine spawned on a loop runs on the
// thread that calls Run(), so nothing a probe touches needs a lock.
//
// A registration stands for one descriptor (or, without one, for a sleep):
// the readiness the kernel reported for it since its owner last found the
// socket drained, and the coroutine waiting on it, if any.
class EventLoop {
public:
    using Clock = std::chrono::steady_clock;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // The loop whose Run() is on this thread's stack; null outside one.
    static EventLoop* Current();

    // Adds a task that starts when Run() does (or at once inside Run()).
    void Spawn(Task<Nothing> task);
    // Runs until every spawned task has ended.
    void Run();
    // Runs task alone on this loop, on the caller's thread, to its end.
    template <typename T>
    T RunToEnd(Task<T> task) {
        T result{};
        Spawn(Store(std::move(task), result));
        Run();
        return result;
    }

    // From any thread: every wait in progress ends with kKilled, and every
    // later one at once.  Lasts for the life of the loop.
    void Kill();
    bool Killed() const { return killed_.load(std::memory_order_acquire); }

    // Watches fd for readiness (edge mode); -1 when epoll refuses it.
    int Register(int fd);
    // Forgets a registration; events of its descriptor still on their way
    // are dropped.  The caller closes the descriptor.
    void Unregister(int id);
    // Forgets readiness the owner used up (EPOLLIN, EPOLLOUT): its read or
    // write found the socket drained.  An error, a hang-up and the peer's
    // end are never forgotten.
    void ClearReady(int id, uint32_t events) { slots_[id].ready &= ~(events & (EPOLLIN | EPOLLOUT)); }
    // What the kernel reported for registration id and its owner did not
    // use up yet.
    uint32_t Ready(int id) const { return slots_[id].ready; }

    // co_await: kReady once events are ready on registration id, kTimedOut
    // at deadline, kKilled when the loop is killed.
    class Readiness {
    public:
        Readiness(EventLoop& loop, int id, uint32_t events, Clock::time_point deadline)
            : loop_(loop), id_(id), events_(events), deadline_(deadline) {}
        bool await_ready();
        void await_suspend(std::coroutine_handle<> waiter);
        WaitEnd await_resume() const { return loop_.slots_[id_].end; }

    private:
        EventLoop& loop_;
        int id_;
        uint32_t events_;
        Clock::time_point deadline_;
    };
    Readiness WaitFor(int id, uint32_t events, Clock::time_point deadline) { return {*this, id, events, deadline}; }

    // co_await: kReady at deadline, kKilled when the loop is killed first.
    class Sleep {
    public:
        Sleep(EventLoop& loop, Clock::time_point deadline) : loop_(loop), deadline_(deadline) {}
        bool await_ready();
        void await_suspend(std::coroutine_handle<> waiter);
        WaitEnd await_resume();

    private:
        EventLoop& loop_;
        Clock::time_point deadline_;
        int id_ = -1;
        WaitEnd end_ = WaitEnd::kReady;
    };
    Sleep SleepUntil(Clock::time_point deadline) { return {*this, deadline}; }

private:
    struct Slot {
        std::coroutine_handle<> waiter;  // set while a wait is in progress
        uint32_t events = 0;             // what the waiter waits for
        uint32_t ready = 0;
        uint32_t registration = 0;       // changes with each registration
        uint32_t wait = 0;               // changes with each wait
        WaitEnd end = WaitEnd::kReady;
    };
    struct Deadline {
        Clock::time_point at;
        int id;
        uint32_t wait;
        bool operator>(const Deadline& other) const { return at > other.at; }
    };
    // Ends a spawned task's life on the loop.
    struct Detached;

    template <typename T>
    static Task<Nothing> Store(Task<T> task, T& result) {
        result = co_await task;
        co_return Nothing{};
    }
    static Detached Drive(EventLoop& loop, Task<Nothing> task);

    int NewSlot();
    void Suspend(int id, uint32_t events, Clock::time_point deadline, std::coroutine_handle<> waiter);
    void Finish(int id, WaitEnd end);
    void Dispatch(uint64_t data, uint32_t events);
    void ExpireDeadlines();
    void FailEveryWait();
    int NextTimeoutMs() const;

    int epoll_ = -1;
    int wake_ = -1;  // eventfd
    std::atomic<bool> killed_{false};
    std::vector<Slot> slots_;
    std::vector<int> freeSlots_;
    std::vector<Deadline> deadlines_;  // a min-heap, stale entries dropped when they come up
    std::vector<std::coroutine_handle<>> toStart_;
    std::size_t live_ = 0;  // spawned tasks not yet ended
};
