#pragma once

#include "probes/ProbeEngine.h"

// Tests the whole pass with places proxies at once, all from the start, and
// returns when every record is done.
inline void RunPassAtOnce(RunShared& shared, int places) {
    ProbeEngine engine(shared);
    engine.Start(places, std::chrono::milliseconds(0), nullptr);
    engine.Join();
}
