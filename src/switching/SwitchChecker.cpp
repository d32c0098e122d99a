/*
 * Runs every probe on one background thread, which the constructor starts and the destructor
 * joins. thread_ is declared last, so all other members exist before Run starts. Check and Watch
 * change the jobs under lock_ and then wake Run. Run takes a waiting check before a due watch and
 * sleeps until nextWatch_ when only a watch is set. It drops lock_ around both the probe and
 * report_.
 */
#include "switching/SwitchChecker.h"

CSwitchChecker::CSwitchChecker(std::shared_ptr<ISpeedCheck> probe,
                               std::function<void(const SwitchProbeResult&)> report)
    : probe_(std::move(probe)), report_(std::move(report)), thread_(&CSwitchChecker::Run, this) {}

CSwitchChecker::~CSwitchChecker() {
    {
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    // stop_ is already set, so a probe cut short here finds it when Run retakes the lock and
    // leaves without a report.
    probe_->Cancel();
    wake_.notify_all();
    thread_.join();
}

void CSwitchChecker::Check(unsigned ticket, ProxyEndpoint proxy, const CSettings& settings) {
    {
        std::lock_guard guard(lock_);
        check_ = Job{ticket, std::move(proxy), settings};
    }
    wake_.notify_all();
}

void CSwitchChecker::Watch(unsigned ticket, ProxyEndpoint proxy, int intervalSeconds, const CSettings& settings) {
    {
        std::lock_guard guard(lock_);
        if (proxy.address.empty() || intervalSeconds <= 0) {
            watch_.reset();
        } else {
            watch_ = Job{ticket, std::move(proxy), settings};
            watchInterval_ = std::chrono::seconds(intervalSeconds);
            nextWatch_ = std::chrono::steady_clock::now() + watchInterval_;
        }
    }
    wake_.notify_all();
}

void CSwitchChecker::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        if (stop_) return;
        std::optional<Job> job;
        if (check_) {
            job = std::move(check_);
            // A moved-from optional stays engaged, so without this reset the same check would run
            // again.
            check_.reset();
        } else if (watch_ && std::chrono::steady_clock::now() >= nextWatch_) {
            job = watch_;
        } else if (watch_) {
            wake_.wait_until(guard, nextWatch_);
            continue;
        } else {
            wake_.wait(guard);
            continue;
        }
        guard.unlock();
        const bool passed = probe_->Probe(job->proxy, job->settings) > 0;
        guard.lock();
        if (stop_) return;
        // The next watch probe counts from the end of this one, so a slow
        // proxy is never probed back to back.
        nextWatch_ = std::chrono::steady_clock::now() + watchInterval_;
        guard.unlock();
        // Unlocked, so report_ may call Check or Watch without deadlocking on lock_.
        report_(SwitchProbeResult{job->ticket, job->proxy.address, passed, job->proxy.kind});
        guard.lock();
    }
}
