#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

// The progress of a check on standard error: one line redrawn in place on a
// terminal, a plain line now and then otherwise.
class CCheckProgress {
public:
    CCheckProgress(FILE* err, std::mutex& lock);

    // Called often; draws when it is time.
    void Update(int done, int total, int working);
    // The closing line: how many proxies were tested and work.
    void Finish(int tested, int working, bool stopped);

    // The progress line for these figures.
    static std::string Line(int done, int total, int working, double seconds);

private:
    FILE* err_;
    std::mutex& lock_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
    bool drawn_ = false;
};
