#pragma once

#include <cstddef>

// What one service lets its clients hold, with defaults a small host can
// hold: past a limit a connection is refused or closed, never queued.
struct ServiceLimits {
    unsigned connections = 1024;  // open connections in all
    unsigned perAddress = 32;     // open connections from one client address
    std::size_t headBytes = 8192; // request line and headers of one request
    unsigned headSeconds = 10;    // to send a whole request head
    unsigned idleSeconds = 30;    // without a byte either way
    unsigned threads = 0;         // serving threads; 0: one per processor
};
