#pragma once

#include <string>

#include "platform/UserInterface.h"
#include "settings/PageVerdict.h"
#include "settings/Settings.h"

// The "Switch" page of the settings sheet: the switching interval and the
// two boxes that say what follows the active proxy: the desktop's proxy
// setting (ChangeIEProxy) and Firefox's, through the add-on (ChangeFFProxy).

enum SwitcherControl : int {
    kChangeIEProxyCheck = 1046,
    kChangeFFProxyCheck = 1047,
    kIntervalEdit = 1049,
};

struct SwitcherPageFields {
    std::string interval;  // as typed
    bool changeIEProxy = false;
    bool changeFFProxy = false;

    bool operator==(const SwitcherPageFields&) const = default;
};

inline constexpr char kChangeDesktopProxyLabel[] = "Change the desktop's proxy setting";
inline constexpr char kChangeFirefoxProxyLabel[] = "Change Firefox's proxy setting (with the Firefox add-on)";
inline constexpr char kIntervalRangeText[] = "Interval must be between 1 and 999999";
// The largest interval the page accepts, in seconds.
inline constexpr unsigned kMaxSwitchInterval = 999999;

SwitcherPageFields SwitcherFieldsFrom(const CSettings& settings);
// "Default": both boxes on; the interval stays.
void ResetSwitcherFields(SwitcherPageFields& fields);
// Stores the boxes, then the interval when it is 0 .. 999999 (0: no
// interval set).  The caller saves the settings on acceptance.
PageVerdict CheckSwitcherPage(const SwitcherPageFields& fields, CSettings& settings, IUserInterface& ui);
