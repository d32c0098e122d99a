#pragma once

#include <string>

#include "platform/UserInterface.h"
#include "settings/PageVerdict.h"
#include "settings/Settings.h"

// The "Switch" page of the settings sheet: the switching interval, the
// watch of the active proxy, whether Transparent proxies may be switched
// to, and the two hidden boxes that say which programs follow the active
// proxy.

enum SwitcherControl : int {
    kChangeIEProxyCheck = 1046,
    kChangeFFProxyCheck = 1047,
    kIntervalEdit = 1049,
    kWatchIntervalEdit = 1050,
    kWatchFailuresEdit = 1051,
    kSwitchTransparentCheck = 1052,
};

struct SwitcherPageFields {
    std::string interval;  // as typed
    bool changeIEProxy = false;
    bool changeFFProxy = false;
    std::string watchInterval;  // as typed
    std::string watchFailures;  // as typed
    bool switchTransparent = false;

    bool operator==(const SwitcherPageFields&) const = default;
};

inline constexpr char kIntervalRangeText[] = "Interval must be between 1 and 999999";
// The largest interval the page accepts, in seconds.
inline constexpr unsigned kMaxSwitchInterval = 999999;
inline constexpr char kWatchIntervalRangeText[] = "The check of the active proxy must be every 0 to 86400 seconds";
inline constexpr unsigned kMaxWatchInterval = 86400;
inline constexpr char kWatchFailuresRangeText[] = "Failed checks in a row must be between 1 and 99";
inline constexpr unsigned kMaxWatchFailures = 99;

SwitcherPageFields SwitcherFieldsFrom(const CSettings& settings);
// "Default": both boxes on, the watch at its defaults, Transparent proxies
// left out; the interval stays.
void ResetSwitcherFields(SwitcherPageFields& fields);
// Stores the boxes, then the interval when it is 0 .. 999999 (0: no
// interval set), then the watch interval (0 .. 86400, 0: no watch) and the
// failures in a row (1 .. 99).  The caller saves the settings on acceptance.
PageVerdict CheckSwitcherPage(const SwitcherPageFields& fields, CSettings& settings, IUserInterface& ui);
