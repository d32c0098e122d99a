#pragma once

#include <string>

// Seconds since local midnight, the clock a run measures its duration on.
int LocalSecondsOfDay();

// The local time formatted with strftime, e.g. "%H:%M:%S".
std::string LocalTimeText(const char* format);

// Seconds from startSeconds to nowSeconds on the local day clock; a run that
// passed midnight gets a day added.
int DayClockDuration(int startSeconds, int nowSeconds);
