#pragma once

#include <memory>
#include <vector>

#include "probes/InternetThread.h"

// Starts count workers on one pass at once and waits until all have ended;
// returns how many could not be started.
inline int RunWorkersAtOnce(RunShared& shared, int count) {
    std::vector<std::unique_ptr<CInternetThread>> workers;
    int startFailures = 0;
    for (int i = 0; i < count; ++i) {
        workers.push_back(std::make_unique<CInternetThread>(shared));
        if (!workers.back()->Start()) ++startFailures;
    }
    for (auto& w : workers) w->Join();
    return startFailures;
}
