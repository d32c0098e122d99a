#pragma once

#include <string>

#include "settings/Settings.h"

// The texts a test run writes to the log pane.  Times come in already
// formatted ("%H:%M:%S") so that the texts do not depend on the clock.

// "Proxies to be tested: ..., Test items: ..." and the start line of a run
// that is not a retry.
std::string RunHeadText(const CSettings& settings, int queueSize, const std::string& timeText);

// "Working Proxies: %d, Anonymous Proxies: %d\r\n"
std::string RunCountsText(int working, int anonymous);

// The line a run ends with: stopped or finished, time, total duration, counts.
std::string RunSummaryText(bool stopped, const std::string& timeText, int durationSeconds, int working,
                           int anonymous);

// The line after a pass that is followed by an automatic retry.
std::string RoundFinishedText(const std::string& timeText, int durationSeconds, int working, int anonymous);

// What the https and e-mail probes of a run found, over the whole list.
struct TunnelCounts {
    int https = 0;        // `https` 1
    int email = 0;        // `email` 1
    int intercepted = 0;  // the proxy intercepts https
};

// The summary's line for the https and e-mail items, "Https Proxies: %d,
// Email Proxies: %d\r\n" with each figure only when its item is set, and
// "%d proxies intercept https\r\n" when any do; empty without either item.
std::string TunnelCountsText(const CSettings& settings, const TunnelCounts& counts);

// "Retrying the %d timeout proxies...\r\n"
std::string RetryingText(int queueSize);

// Said once when the open-file limit holds a run to fewer workers than
// MaxThread asks for.
std::string DescriptorLimitText(long softLimit, int maxThread, int workers);

// Said when the judge the user named for the run does not answer as a
// judge; the run uses no other.
std::string PinnedJudgeFailedText(const std::string& judgeUrl);

// The network line logged after the head text, empty for a direct connection.
std::string NetworkCheckText(const CSettings& settings);

inline constexpr char kNoTestItemText[] = "You must select at least one test item in the setting dialog.";
inline constexpr char kCountryDatabaseErrorText[] =
    "Your ip2country.dat is error. VNT cannot detect the country of proxies.";
inline constexpr char kMaxThreadText[] = "Max thread exceed 100!";
inline constexpr char kNoInternetText[] = "VNT may not be able to access the Internet.\r\n";
inline constexpr char kFirewallText[] = "You can close your Firewall and try again.\r\n";
inline constexpr char kAllDeadText[] = "All the proxies may be regarded as dead.\r\n";
inline constexpr char kStopNowQuestion[] = "\r\nWould you like to stop testing now?";
inline constexpr char kJudgeStopText[] = "User stopped testing because of the proxyjudge error.\r\n";
inline constexpr char kNetworkStopText[] = "User stopped testing because of the network error.\r\n";
inline constexpr char kDirectConnectionQuestion[] =
    "There may be problem in your network setting. You may need to set it using direct connection. "
    "Would you like to change it?";
inline constexpr char kVerifyAllText[] = "Verifying all the proxies in the list...\r\n";
inline constexpr char kVerifySelectedText[] = "Verifying the selected proxies in the list...\r\n";
inline constexpr char kFinishedBalloonText[] = "Checking proxies is finished.";
