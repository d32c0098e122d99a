// Automatic switching: a thread that keeps time and posts each switch to
// the window thread, where every other switching operation runs too.
#include <chrono>

#include "switching/ProxySwitcher.h"

namespace {
constexpr auto kSlice = std::chrono::milliseconds(100);
}  // namespace

void CProxySwitcher::StopAutoSwitching() { autoFlag_ = false; }

void CProxySwitcher::ClearAutoFlagWithLog() {
    if (!autoFlag_) return;
    autoFlag_ = false;
    ui_.Log("Stop automatically switching proxies.\r\n");
}

void CProxySwitcher::StartAutoThread() {
    JoinAutoThread();
    unsigned run = ++autoRun_;
    interval_ = settings_.SwitchInterval;
    autoFlag_ = true;
    autoThread_ = std::thread(&CProxySwitcher::AutoSwitchLoop, this, run);
}

void CProxySwitcher::JoinAutoThread() {
    if (!autoThread_.joinable()) return;
    ++autoRun_;  // a thread of an earlier run ends within one slice
    autoThread_.join();
}

void CProxySwitcher::AutoSwitchLoop(unsigned run) {
    auto current = [this, run] { return autoFlag_ && autoRun_ == run; };
    std::weak_ptr<int> alive = alive_;
    while (current() && interval_ > 0) {
        stepPending_ = run;
        host_.PostToWindowThread([this, alive, run] {
            if (alive.lock()) AutoSwitchStep(run);
        });
        // The interval counts from the switch itself: while the window
        // thread is busy no further step is posted, so steps never pile up
        // and run back to back, each switching the desktop.
        while (current() && stepPending_ == run) std::this_thread::sleep_for(kSlice);
        for (long c = static_cast<long>(interval_) * 1000 / 100; current() && c >= 0; --c)
            std::this_thread::sleep_for(kSlice);
    }
    if (autoRun_ == run) autoFlag_ = false;
}

void CProxySwitcher::AutoSwitchStep(unsigned run) {
    if (stepPending_ == run) stepPending_ = 0;
    if (!autoFlag_ || autoRun_ != run) return;  // stopped, or a newer run
    interval_ = settings_.SwitchInterval;  // a changed interval counts from the next wait
    if (switchList_.empty() || settings_.SwitchInterval <= 0) {
        autoFlag_ = false;
        return;
    }
    NextProxy();
}

