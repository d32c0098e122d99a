// A test run of 5,000 proxies on a farm of loopback listeners, most of them
// silent, with MaxThread 200 and Timeout 2.  Prints the wall time of the run
// against the ideal (the 50 ms ramp plus the time limits, with no overhead)
// and against the floor (sum of work + 0.05 t(t-1)/2) / t, and how long a
// stop and a shutdown take while hundreds of probes hang.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "probes/test_run_support.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProxies = 5000;
constexpr int kMaxThread = 200;
constexpr int kTimeout = 2;
constexpr double kStartGap = 0.05;

enum class Kind { kSilent, kGood, kRefusing };

// Every 20th proxy answers, the next one refuses, the rest say nothing.
Kind KindOf(int i) {
    if (i % 20 == 0) return Kind::kGood;
    if (i % 20 == 1) return Kind::kRefusing;
    return Kind::kSilent;
}

// The finish time of a pass without any overhead: workers start kStartGap
// apart while records are left, each record goes to the first free worker,
// a silent proxy costs one time limit (the speed probe's wait for data; the
// judge is then skipped), the others nothing.
double IdealSeconds(const std::vector<double>& costs) {
    std::priority_queue<double, std::vector<double>, std::greater<>> freeAt;
    int started = 0;
    double end = 0;
    for (double cost : costs) {
        double nextStart = started * kStartGap;
        double at;
        if (started < kMaxThread && (freeAt.empty() || nextStart < freeAt.top())) {
            at = nextStart;
            ++started;
        } else {
            at = freeAt.top();
            freeAt.pop();
        }
        freeAt.push(at + cost);
        end = std::max(end, at + cost);
    }
    return end;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Farm {
    Farm() {
        bench.settings.MaxThread = kMaxThread;
        bench.settings.Timeout = kTimeout;
        bench.settings.RetryTimes = 0;
        for (int i = 0; i < kProxies; ++i) {
            switch (KindOf(i)) {
                case Kind::kGood: bench.AddGoodProxy(); break;
                case Kind::kSilent: bench.AddSilentProxy(); break;
                case Kind::kRefusing:
                    refusing.push_back(std::make_unique<RefusingPort>(bench.lab.Address()));
                    bench.AddProxy(bench.lab.Address(), refusing.back()->Port());
                    break;
            }
        }
    }
    RunBench bench;
    std::vector<std::unique_ptr<RefusingPort>> refusing;
};

// Starts a whole run with a long time limit and returns the number of
// workers hanging on silent proxies once the ramp is well under way.
int HangOnSilentProxies(Farm& farm) {
    farm.bench.settings.Timeout = 30;
    farm.bench.run.TestAll();
    std::this_thread::sleep_for(8s);
    return farm.bench.run.WorkerCount();
}

}  // namespace

int main() {
    std::vector<double> costs;
    for (int i = 0; i < kProxies; ++i) costs.push_back(KindOf(i) == Kind::kSilent ? kTimeout : 0.0);
    const double ideal = IdealSeconds(costs);
    double work = 0;
    for (double cost : costs) work += cost;
    const double floor = (work + kStartGap * kMaxThread * (kMaxThread - 1) / 2) / kMaxThread;

    {
        Farm farm;
        if (!farm.bench.started) {
            std::printf("lab server did not start\n");
            return 1;
        }
        auto started = Clock::now();
        farm.bench.run.TestAll();
        int peakWorkers = 0;
        while (farm.bench.busy.load() != kBusyIdle) {
            peakWorkers = std::max(peakWorkers, farm.bench.run.WorkerCount());
            std::this_thread::sleep_for(5ms);
        }
        const double wall = Seconds(Clock::now() - started);
        farm.bench.run.Shutdown();
        int good = 0, bad = 0;
        for (CProxyRecord* r : farm.bench.list.view) (r->status == kStatusGood ? good : bad) += 1;
        std::printf("run of %d proxies (%d answer, the rest refuse or stay silent), MaxThread %d, Timeout %ds\n",
                    kProxies, kProxies / 20, kMaxThread, kTimeout);
        std::printf("  wall time        %8.2f s\n", wall);
        std::printf("  ideal            %8.2f s  (50 ms ramp plus time limits, no overhead)\n", ideal);
        std::printf("  ratio wall/ideal %8.3f\n", wall / ideal);
        std::printf("  floor            %8.2f s  ((sum of work + 0.05 t(t-1)/2) / t)\n", floor);
        std::printf("  ratio wall/floor %8.3f\n", wall / floor);
        std::printf("  peak workers     %8d\n", peakWorkers);
        std::printf("  results          %d good, %d bad\n", good, bad);
    }

    {
        Farm farm;
        const int workers = HangOnSilentProxies(farm);
        auto stopAt = Clock::now();
        farm.bench.run.Stop();
        farm.bench.WaitIdle(120s);
        std::printf("stop with %d workers waiting on silent proxies (Timeout 30s): idle after %.3f s\n", workers,
                    Seconds(Clock::now() - stopAt));
    }

    {
        Farm farm;
        const int workers = HangOnSilentProxies(farm);
        auto shutdownAt = Clock::now();
        farm.bench.run.Shutdown();
        std::printf("shutdown with %d workers waiting on silent proxies (Timeout 30s): returned after %.3f s\n",
                    workers, Seconds(Clock::now() - shutdownAt));
    }
    return 0;
}
