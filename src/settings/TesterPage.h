#pragma once

#include <string>

#include "platform/UserInterface.h"
#include "settings/PageVerdict.h"
#include "settings/Settings.h"

// The "Test" page of the settings sheet: what its controls hold, how its
// check boxes follow each other, and its check on the sheet's OK.

// Control ids of the page; a refusal names one of them.
enum TesterControl : int {
    kJudgeEdit = 1000,
    kMaxThreadEdit = 1001,
    kStrictModeCheck = 1002,
    kSimulateBrowserCheck = 1003,
    kSpeedCheck = 1004,
    kAnonymityCheck = 1005,
    kHttpsCheck = 1006,
    kGatewayCheck = 1007,
    kGoogleCheck = 1008,
    kCountryCheck = 1009,
    kAllCheck = 1010,
    kEmailCheck = 1011,
    kAutoSortCheck = 1012,
    kTestAgainstCheck = 1013,
    kTimeoutEdit = 1036,
    kRetriesEdit = 1052,
    kConfigureButton = 1062,
    // Additions of this port: where the https and e-mail items tunnel to.
    kHttpsUrlEdit = 1070,
    kHttpsKeywordEdit = 1071,
    kMailHostEdit = 1072,
};

// The boxes of "Test Items"; gateway and google are hidden but keep their rules.
struct TestItemBoxes {
    bool all = false;
    bool speed = false;
    bool anonymity = false;
    bool https = false;
    bool email = false;
    bool country = false;
    bool gateway = false;
    bool google = false;

    bool operator==(const TestItemBoxes&) const = default;
};

// What the page's controls hold; the edits as typed.
struct TesterPageFields {
    std::string judge;
    std::string maxThread;
    std::string timeout;
    std::string retries;
    bool strictMode = false;
    bool autoSort = false;
    bool simulateBrowser = false;
    bool testAgainst = false;
    TestItemBoxes items;
    std::string httpsUrl;
    std::string httpsKeyword;
    std::string mailHost;
    std::string importKind;  // ImportKind: "HTTP", "SOCKS4", "SOCKS5" or "Detect"

    bool operator==(const TesterPageFields&) const = default;
};

inline constexpr char kStrictModeWarning[] =
    "Using strict mode will greatly decrease the number of Level 1 proxies.\nIt's recommended to use the normal mode.";
inline constexpr char kMaxThreadAdvice[] =
    "We don't recommend setting the Max Threads bigger than 30 unless you are running it on a datacenter server.\r\n"
    "\r\nWould you set the Max Threads to 20 which is recommended?";
inline constexpr char kTimeoutRangeText[] = "Timeout must be between 1 and 100";
inline constexpr char kRetryRangeText[] = "Retry times must be between 0 and 10";
inline constexpr char kNoTestItemOnPageText[] = "You must select at least one Test Item.";
inline constexpr char kHttpsJudgeText[] = "We don't support HTTPS site as proxyjudge.";

// The page as it opens: every field from the settings record, "all"
// computed from the seven items.
TesterPageFields TesterFieldsFrom(const CSettings& settings);

// "Default": the defaults of every field but the judge, "test speed
// against custom URL" and the https and e-mail targets, then "all"
// recomputed.
void ResetTesterFields(TesterPageFields& fields, int osVersionCode);

// The click rules; each runs after the clicked box took its new state.
void AllClicked(TestItemBoxes& boxes);
// "speed", "https", "google", "country" or "email" clicked.
void ItemClicked(TestItemBoxes& boxes);
void AnonymityClicked(TestItemBoxes& boxes);
void GatewayClicked(TestItemBoxes& boxes);
// Whether all seven items are on.
bool AllItemsOn(const TestItemBoxes& boxes);

// "strict mode" clicked: the warning once per opening of the page, when the
// box was turned on.  warned is the page's flag.
void StrictModeClicked(bool nowOn, bool& warned, IUserInterface& ui);

// The check on the sheet's OK, in the order the user reads the page.  It
// stores each value into settings as soon as it passed (values stored
// before a refusal stay stored) and writes back into fields what the page
// shows afterwards (a clamped Max thread, 20 after the advice, the judge
// with "http://" in front).  The caller saves the settings on acceptance.
PageVerdict CheckTesterPage(TesterPageFields& fields, CSettings& settings, IUserInterface& ui);
