#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "probes/RecordProbe.h"
#include "probes/RunShared.h"
#include "probes/loop/EventLoop.h"

// The probes of one pass: places, each testing one proxy at a time and
// taking the next record of the pass when done (at most as many proxies at
// once as there are places), spread over one event loop thread per core.
// Place i opens i x startGap after the start, so a large pass ramps up
// beside the desktop's own traffic; a place that opens once the queue is
// handed out never starts.
class ProbeEngine {
public:
    // shared must outlive the engine.
    explicit ProbeEngine(RunShared& shared);
    // Kills and joins.
    ~ProbeEngine();
    ProbeEngine(const ProbeEngine&) = delete;
    ProbeEngine& operator=(const ProbeEngine&) = delete;

    // Starts the loops; ended() is called on a loop thread once the last
    // loop has no place left.  Once per engine.
    void Start(int places, std::chrono::milliseconds startGap, std::function<void()> ended);
    // From any thread: every probe in progress ends at once and stores
    // nothing; no place takes another record.
    void Kill();
    // Waits for every loop thread; harmless before Start or after a Join.
    void Join();
    // Places that took a record so far.
    int Started() const { return started_.load(); }

    // Threads the engine runs on for a pass of places: one per core, never
    // more than places.
    static int LoopCount(int places);

private:
    Task<Nothing> Place(EventLoop& loop, CRecordProbe& probe, EventLoop::Clock::time_point opens);

    RunShared& shared_;
    std::vector<std::unique_ptr<EventLoop>> loops_;
    std::vector<std::unique_ptr<CRecordProbe>> probes_;
    std::vector<std::thread> threads_;
    std::function<void()> ended_;
    std::function<void()> placeStarted_;
    std::atomic<int> started_{0};
    std::atomic<int> runningLoops_{0};
};
