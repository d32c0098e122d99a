/*
 * Runs the places of a pass as coroutines spread round-robin over event loops, one thread each.
 * Start builds the loops, then every probe with its Place task, then the threads; a Place sleeps
 * until its opening time and hands its probe placeStarted_, which counts the places that took a
 * record. The thread whose loop ends last calls ended_.
 */
#include "probes/ProbeEngine.h"

#include <algorithm>

ProbeEngine::ProbeEngine(RunShared& shared) : shared_(shared), placeStarted_([this] { ++started_; }) {}

ProbeEngine::~ProbeEngine() {
    Kill();
    Join();
}

int ProbeEngine::LoopCount(int places) {
    // hardware_concurrency may report 0, so at least one loop is kept.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::clamp(places, 1, cores);
}

Task<Nothing> ProbeEngine::Place(EventLoop& loop, CRecordProbe& probe, EventLoop::Clock::time_point opens) {
    const WaitEnd opened = co_await loop.SleepUntil(opens);
    // A loop killed before the opening time wakes the sleep early, and the place then takes no
    // record.
    if (opened != WaitEnd::kReady) co_return Nothing{};
    co_await probe.TestRecords(placeStarted_);
    co_return Nothing{};
}

void ProbeEngine::Start(int places, std::chrono::milliseconds startGap, std::function<void()> ended) {
    ended_ = std::move(ended);
    const int loopCount = LoopCount(places);
    for (int i = 0; i < loopCount; ++i) loops_.push_back(std::make_unique<EventLoop>());
    const auto start = EventLoop::Clock::now();
    for (int i = 0; i < places; ++i) {
        probes_.push_back(std::make_unique<CRecordProbe>(shared_));
        // Places go round-robin: with 5 places on 2 loops, places 0, 2 and 4 share loop 0.
        EventLoop& loop = *loops_[static_cast<std::size_t>(i % loopCount)];
        loop.Spawn(Place(loop, *probes_.back(), start + i * startGap));
    }
    // Set before any thread starts, so no thread can count down to zero while others are still
    // being created.
    runningLoops_ = loopCount;
    for (auto& loop : loops_) {
        threads_.emplace_back([this, loop = loop.get()] {
            loop->Run();
            // The decrement is atomic, so exactly one thread sees zero and calls ended_.
            if (--runningLoops_ == 0 && ended_) ended_();
        });
    }
}

void ProbeEngine::Kill() {
    for (auto& loop : loops_) loop->Kill();
}

void ProbeEngine::Join() {
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    // Cleared so a second Join finds nothing to wait for.
    threads_.clear();
}
