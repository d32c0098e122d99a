#pragma once

// What the window benchmarks share: a list of 1,000,000 records of every
// kind, and the way figures are timed and summarised.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <vector>

#include "model/ProxyList.h"

namespace bench {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 1000000;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the window thread: on a shared machine it shows what the work
// costs when the thread has a core to itself.
inline double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Figures {
    double median = 0, worst = 0;
};

inline Figures Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

inline void Fill(CProxyList& list) {
    std::mt19937 random(7);
    for (int i = 0; i < kRecords; ++i) {
        auto r = std::make_unique<CProxyRecord>();
        r->SetIp(std::to_string(random() % 223 + 1) + "." + std::to_string(random() % 256) + "." +
                 std::to_string(random() % 256) + "." + std::to_string(random() % 256));
        r->SetPort(std::to_string(random() % 65535 + 1));
        r->status = int(random() % 5 == 0 ? kStatusGood : random() % 2 ? kStatusBad : kStatusUnknown);
        r->latency = r->status == kStatusGood ? int(random() % 4000) + 1 : -1;
        r->anonymity = r->status == kStatusGood ? int(random() % 3) + 1 : -1;
        r->https = -2;
        r->country = int(random() % 250);
        list.Append(std::move(r));
    }
}

}  // namespace bench
