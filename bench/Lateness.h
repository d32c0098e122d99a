#pragma once

// How late things run while a benchmark works: the window's event loop (a
// 10 ms timer notes how far each tick comes after its due time) and, as the
// floor under it, a plain thread that sleeps 10 ms at a time.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace bench {

// Milliseconds sorted, the median and the worst of them.
struct LatenessFigures {
    std::vector<double> sorted;
    double Median() const { return sorted.empty() ? 0 : sorted[sorted.size() / 2]; }
    double Quantile(double q) const {
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(q * sorted.size()))];
    }
    double Worst() const { return sorted.empty() ? 0 : sorted.back(); }
};

inline LatenessFigures Sorted(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {std::move(ms)};
}

class EventLoopLateness {
public:
    EventLoopLateness() {
        probe_.setTimerType(Qt::PreciseTimer);
        probe_.setInterval(10);
        QObject::connect(&probe_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            lateness_.push_back(std::max<qint64>(0, now - due_) / 1e6);
            ticks_.push_back({lateness_.back(), now / 1e9});
            due_ = now + 10'000'000;
        });
    }
    void Start() {
        clock_.start();
        due_ = 10'000'000;
        probe_.start();
    }
    void Stop() { probe_.stop(); }
    LatenessFigures Figures() const { return Sorted(lateness_); }
    // Each tick's lateness and when it came, in seconds after Start.
    const std::vector<std::pair<double, double>>& Ticks() const { return ticks_; }

private:
    QElapsedTimer clock_;
    QTimer probe_;
    qint64 due_ = 0;
    std::vector<double> lateness_;
    std::vector<std::pair<double, double>> ticks_;
};

class MachineLateness {
public:
    MachineLateness()
        : thread_([this] {
              using Clock = std::chrono::steady_clock;
              while (!done_) {
                  const auto due = Clock::now() + std::chrono::milliseconds(10);
                  std::this_thread::sleep_until(due);
                  lateness_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
              }
          }) {}
    ~MachineLateness() { Stop(); }
    void Stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // After Stop.
    LatenessFigures Figures() const { return Sorted(lateness_); }

private:
    std::atomic<bool> done_{false};
    std::vector<double> lateness_;
    std::thread thread_;
};

}  // namespace bench
