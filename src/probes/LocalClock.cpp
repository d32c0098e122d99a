/*
 * Reads the local wall clock as seconds since midnight or as strftime text, and measures durations
 * on that clock across one midnight.
 */
#include "probes/LocalClock.h"

#include <ctime>

namespace {

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    // localtime_r fills the caller's own struct, so concurrent callers do not share one result.
    localtime_r(&now, &parts);
    return parts;
}

}  // namespace

int LocalSecondsOfDay() {
    std::tm parts = LocalNow();
    return parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
}

std::string LocalTimeText(const char* format) {
    std::tm parts = LocalNow();
    char text[64];
    // strftime gives 0 when the text needs more than 64 bytes, so the result is then empty.
    std::size_t n = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}

int DayClockDuration(int startSeconds, int nowSeconds) {
    int duration = nowSeconds - startSeconds;
    // Start 86000, now 400 gives -85600, plus 86400 is 800 seconds.
    return duration < 0 ? duration + 86400 : duration;
}
