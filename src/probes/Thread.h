#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <functional>

// A worker thread with a small stack, so that a thousand of them fit in
// memory.  Start runs Run() on the new thread; Kill() asks the thread to
// end at once (subclasses also break off any blocking wait); Join() waits
// for it.  The object must outlive its thread: the destructor of a subclass
// must Kill() and Join() (or see the thread ended) first.
class CThread {
public:
    static constexpr std::size_t kDefaultStackSize = 128 * 1024;

    CThread() = default;
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread; false when it could not be created or this object
    // has run a thread already.
    bool Start(std::size_t stackSize = kDefaultStackSize);
    // True from Start until Run() has returned.
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    // The kill hook: the base marks the thread killed; Run() sees it through
    // IsKilled().  Callable from any thread, any number of times.
    virtual void Kill();
    // Waits until the thread has ended; harmless when it never started or
    // was joined already.  Not from the thread itself.
    void Join();

    // Called on the worker's own thread right after Run() returns, e.g. to
    // wake whoever waits for a set of workers.  Set it before Start.
    void SetEndedHook(std::function<void()> hook) { endedHook_ = std::move(hook); }

protected:
    // The worker routine; returns 0 when it ends.
    virtual int Run() = 0;
    bool IsKilled() const { return killed_.load(std::memory_order_acquire); }

private:
    static void* Entry(void* self);

    pthread_t thread_{};
    bool started_ = false;  // a thread runs or awaits its join
    bool used_ = false;     // Start succeeded once
    std::atomic<bool> running_{false};
    std::atomic<bool> killed_{false};
    std::function<void()> endedHook_;
};
