#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "download/WebFetch.h"
#include "probes/RunShared.h"
#include "settings/Settings.h"

// The server variables a judge page echoes, in the order they are searched:
// a longer name comes before a shorter name it contains, so that removing it
// first keeps the shorter one from matching inside it.
inline constexpr int kJudgeVariableCount = 27;
extern const std::array<std::string_view, kJudgeVariableCount> kJudgeVariableNames;

enum JudgeVariable : int {
    kKeepAlive, kHttpMaxForwards, kMaxForwards, kHttpUserAgent, kHttpProxyConnection,
    kHttpXForwardedFor, kHttpForwarded, kForwarded, kHttpVia, kHttpXBluecoatVia,
    kHttpPcRemoteAddr, kRemoteAddr, kHttpProxy11, kHttpProxy4, kRemoteHost,
    kHttpXFwdIpAddr, kHttpConnection, kHttpXHost, kHttpXReferer, kHttpXServerHostname,
    kProxyHost, kProxyPort, kProxyRequest, kHttpClientIp, kHttpPragma,
    kHttpCacheControl, kHttpFrom
};

// One value per variable; an absent variable is the empty text.
using JudgeValues = std::array<std::string, kJudgeVariableCount>;

// Anonymity codes of a record.
enum : int { kLevelElite = 1, kLevelAnonymous = 2, kLevelTransparent = 3 };

// Results of the judge check.
enum : int { kJudgeUsable = 0, kJudgeUnusable = 1, kJudgeBehindProxy = 2 };

// Time limit of every judge page and judge list fetch.
inline constexpr int kJudgeFetchSeconds = 15;

// Called after the judge update stored a new ProxyJudge; saves the settings.
using SaveSettingsHook = std::function<void(const CSettings&)>;

// The judge URL in lower case without "http://", cut before the first "/".
std::string JudgeHostOf(const std::string& judgeUrl);

// Fetches url directly and learns the own address and the page format into
// judge.  kJudgeUsable, kJudgeUnusable (no page or no REMOTE_ADDR) or
// kJudgeBehindProxy (the page shows HTTP_X_FORWARDED_FOR for us).  cancel
// as WebConnection::cancel.
int CheckJudge(const std::string& url, JudgeState& judge, int timeoutSeconds = kJudgeFetchSeconds,
               const std::atomic<bool>* cancel = nullptr);

// Public judge pages (plain http, "NAME = value" layout) that stand in for
// the vendor's judge list when no list service is configured.
const std::vector<std::string>& BuiltInJudges();

// Takes the first judge that passes CheckJudge: it becomes
// settings.ProxyJudge and saveSettings is called.  The candidates are the
// lines of the vendor's "/proxyjudge.html" (fetched through connection), or,
// with no list service configured, builtInJudges apart from the judge that
// just failed.  0 on success, 1 otherwise.  connection.cancel also ends the
// judge checks.
int UpdateJudge(CSettings& settings, JudgeState& judge, const WebConnection& connection,
                const SaveSettingsHook& saveSettings,
                const std::vector<std::string>& builtInJudges = BuiltInJudges());

// CheckJudge on settings.ProxyJudge, then UpdateJudge when that fails.
// Non-zero only when both fail.
int EnsureJudge(CSettings& settings, JudgeState& judge, const WebConnection& connection,
                const SaveSettingsHook& saveSettings,
                const std::vector<std::string>& builtInJudges = BuiltInJudges());

// Fills values from a judge page fetched through a proxy and removes every
// variable name found from response.  formatFlag as JudgeState::formatFlag.
void ParseJudgeResponse(std::string& response, int formatFlag, JudgeValues& values);

// The anonymity code for a judge page fetched through a proxy: -1 (no page
// or no REMOTE_ADDR), kLevelElite, kLevelAnonymous or kLevelTransparent.
// Parses response in place.
int DecideAnonymity(std::string& response, const JudgeState& judge, bool strictTest, JudgeValues& values);
