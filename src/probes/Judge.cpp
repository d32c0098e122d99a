/*
 * Decides which judge page the probes use. CheckJudge fetches a candidate directly, notes its
 * layout and the own address it reports into the JudgeState, and accepts it only when REMOTE_ADDR
 * is there and no forwarded-for value is. UpdateJudge tries candidates in turn, from the vendor's
 * list or the built-in list, until one passes, then stores it in the settings and saves them;
 * EnsureJudge tries the current judge first. The anonymity decision later compares against the
 * JudgeState, so after a failed update it holds whatever the last fetched candidate left.
 */
#include "probes/Judge.h"

#include <cctype>

#include "download/VendorSite.h"
#include "probes/JudgeValue.h"

namespace {

// The page is upper-cased by the caller, so name must be upper case; passing "\r" as extra removal
// strips the carriage return a layout 0 line keeps before its line feed.
std::string CheckValue(const std::string& upperPage, std::string_view name, int formatFlag) {
    std::size_t at = upperPage.find(name);
    if (at == std::string::npos) return {};
    return JudgeValueAfter(upperPage, at + name.size(), formatFlag, "\r");
}

}  // namespace

std::string JudgeHostOf(const std::string& judgeUrl) {
    std::string host = judgeUrl.size() > 7 ? judgeUrl.substr(7) : std::string();
    for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (auto slash = host.find('/'); slash != std::string::npos) host.resize(slash);
    return host;
}

int CheckJudge(const std::string& url, JudgeState& judge, int timeoutSeconds, const std::atomic<bool>* cancel) {
    WebConnection direct;
    direct.cancel = cancel;
    std::string page = FetchUrlText(url, true, timeoutSeconds, direct);
    if (page.empty()) return kJudgeUnusable;
    // Searched in the page as fetched, before upper-casing, so only the mark in upper case selects
    // layout 1.
    judge.formatFlag = page.find("VNT") != std::string::npos ? 1 : 0;
    judge.ownAddress.clear();
    // Upper-cased so that the variable names are found whatever case the page writes them in.
    for (char& ch : page) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string remoteAddr = CheckValue(page, "REMOTE_ADDR", judge.formatFlag);
    std::string forwardedFor = CheckValue(page, "HTTP_X_FORWARDED_FOR", judge.formatFlag);
    judge.ownAddress = remoteAddr;
    if (remoteAddr.empty()) return kJudgeUnusable;
    // Callers accept only kJudgeUsable, so a judge that sees our direct request as forwarded is
    // treated like a failing one.
    if (!forwardedFor.empty()) return kJudgeBehindProxy;
    return kJudgeUsable;
}

const std::vector<std::string>& BuiltInJudges() {
    // Long-lived public judges of the azenv kind, each on another operator,
    // so that one site going away leaves the others.
    static const std::vector<std::string> judges = {
        "http://azenv.net/azenv.php",
        "http://www.proxy-listen.de/azenv.php",
        "http://httpheader.net/azenv.php",
        "http://mojeip.net.pl/asdfa/azenv.php",
        "http://www.wfuchs.de/azenv.php",
    };
    return judges;
}

// Any result of CheckJudge other than kJudgeUsable, including kJudgeBehindProxy, moves on to the
// next candidate.
int UpdateJudge(CSettings& settings, JudgeState& judge, const WebConnection& connection,
                const SaveSettingsHook& saveSettings, const std::vector<std::string>& builtInJudges) {
    std::vector<std::string> candidates;
    if (ListServiceConfigured(settings.VendorSite)) {
        candidates = JudgeListUrls(FetchUrlText(VendorPageUrl(settings.VendorSite, kJudgeListPage), false,
                                                kJudgeFetchSeconds, connection));
    } else {
        // The judge that just failed is not worth another wait.
        for (const std::string& url : builtInJudges)
            if (url != settings.ProxyJudge) candidates.push_back(url);
    }
    for (const std::string& url : candidates) {
        // Checked before each candidate; a check already running gets the same cancel flag through
        // CheckJudge.
        if (connection.cancel && connection.cancel->load()) break;
        if (CheckJudge(url, judge, kJudgeFetchSeconds, connection.cancel) == kJudgeUsable) {
            settings.ProxyJudge = url;
            // Saving happens only here, so settings.ProxyJudge is never stored for a judge that
            // failed.
            if (saveSettings) saveSettings(settings);
            return 0;
        }
    }
    return 1;
}

int EnsureJudge(CSettings& settings, JudgeState& judge, const WebConnection& connection,
                const SaveSettingsHook& saveSettings, const std::vector<std::string>& builtInJudges) {
    if (CheckJudge(settings.ProxyJudge, judge, kJudgeFetchSeconds, connection.cancel) == kJudgeUsable) return 0;
    return UpdateJudge(settings, judge, connection, saveSettings, builtInJudges);
}
