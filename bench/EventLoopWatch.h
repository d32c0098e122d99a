#pragma once

// What the window thread's benchmarks measure of its event loop: the CPU
// time of the longest single event (the longest the window itself kept its
// loop from running), the lateness of a 10 ms timer on that loop, and as
// the reference how late the machine wakes a plain thread sleeping 10 ms.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

inline double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Notes the CPU time of every outermost event the window thread handles.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const double start = ThreadCpuMs();
            const bool handled = QApplication::notify(receiver, event);
            if (measuring && event->type() == QEvent::Paint) {
                double& total = paintMs[receiver->metaObject()->className()];
                total += ThreadCpuMs() - start;
            }
            --depth_;
            return handled;
        }
        // Named before the event runs: it may delete its receiver.
        const char* receiverClass = receiver->metaObject()->className();
        const int eventType = int(event->type());
        const double start = ThreadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        const double spent = ThreadCpuMs() - start;
        if (measuring && spent > 10.0) ++eventsOver10Ms;
        if (measuring && spent > longestEventMs) {
            longestEventMs = spent;
            longestEventWhat = std::string(receiverClass) + " event " + std::to_string(eventType);
        }
        --depth_;
        return handled;
    }
    bool measuring = false;
    double longestEventMs = 0;
    int eventsOver10Ms = 0;
    std::map<std::string, double> paintMs;  // CPU time spent painting, by widget class
    std::string longestEventWhat;

private:
    int depth_ = 0;
};

// A 10 ms timer on the window's loop noting how late each tick comes.
class LoopLateness {
public:
    LoopLateness() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            lateness.push_back(std::max<qint64>(0, now - due_) / 1e6);
            ticks.push_back({lateness.back(), now / 1e9});
            due_ = now + 10'000'000;
        });
    }
    void Start() {
        clock_.start();
        due_ = 10'000'000;
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    // The q-quantile of the lateness seen, in ms (sorts the figures).
    double At(double q) {
        std::sort(lateness.begin(), lateness.end());
        return lateness.empty() ? 0 : lateness[std::min(lateness.size() - 1, size_t(q * lateness.size()))];
    }
    std::vector<double> lateness;
    std::vector<std::pair<double, double>> ticks;  // lateness, seconds since Start

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 due_ = 0;
};

// A plain thread sleeping 10 ms at a time: how late the machine itself
// wakes threads up, the floor under any event loop.
class WakeUpLateness {
public:
    WakeUpLateness()
        : thread_([this] {
              using Clock = std::chrono::steady_clock;
              auto due = Clock::now() + std::chrono::milliseconds(10);
              while (!done_) {
                  std::this_thread::sleep_until(due);
                  const auto now = Clock::now();
                  lateness_.push_back(std::chrono::duration<double, std::milli>(now - due).count());
                  due = now + std::chrono::milliseconds(10);
              }
          }) {}
    ~WakeUpLateness() { Stop(); }
    // Ends the thread; returns the p99 and the worst lateness in ms.
    std::pair<double, double> Stop() {
        if (thread_.joinable()) {
            done_ = true;
            thread_.join();
            std::sort(lateness_.begin(), lateness_.end());
        }
        if (lateness_.empty()) return {0, 0};
        return {lateness_[std::min(lateness_.size() - 1, size_t(0.99 * lateness_.size()))], lateness_.back()};
    }

private:
    std::atomic<bool> done_{false};
    std::vector<double> lateness_;
    std::thread thread_;
};
