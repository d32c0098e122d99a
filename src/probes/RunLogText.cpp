/*
 * Builds the run log's lines from settings and counts, each ending in CRLF, with times passed in
 * as text. Format wraps snprintf into a 256-byte buffer, and the end-of-run texts compose:
 * RunSummaryText and RoundFinishedText both close with RunCountsText's line.
 */
#include "probes/RunLogText.h"

#include <cstdio>

namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[256];
    int n = std::snprintf(text, sizeof text, format, args...);
    // A negative return, snprintf's error signal, gives an empty string.
    return std::string(text, n < 0 ? 0 : static_cast<std::size_t>(n));
}

}  // namespace

std::string RunHeadText(const CSettings& settings, int queueSize, const std::string& timeText) {
    std::string text = Format("Proxies to be tested: %d, Threads: %d, Timeout: %ds\r\n", queueSize,
                              settings.MaxThread, settings.Timeout);
    std::string items = "Test items: ";
    if (settings.TestDelay) items += "speed, ";
    if (settings.TestAnon) items += "anonymity, ";
    if (settings.TestCountry) items += "country, ";
    if (settings.TestSSL) items += "https, ";
    if (settings.TestEmail) items += "email, ";
    // Each chosen item adds a trailing ", " and this drops the last one, so the speed and https
    // items give "Test items: speed, https".
    items.resize(items.size() - 2);
    text += items + "\r\n";
    // Without the speed item the custom URL is not logged, even when TestAgainst is set.
    if (settings.TestDelay && settings.TestAgainst)
        text += "Test speed against custom URL: " + settings.TestAgainstUrl + "\r\n";
    text += "Started testing the proxy list at " + timeText + "\r\n";
    return text;
}

std::string RunCountsText(int working, int anonymous) {
    return Format("Working Proxies: %d, Anonymous Proxies: %d\r\n", working, anonymous);
}

std::string RunSummaryText(bool stopped, const std::string& timeText, int durationSeconds, int working,
                           int anonymous) {
    std::string text = stopped ? "User stopped testing at " : "Finished testing the proxies at ";
    text += timeText + " (total " + std::to_string(durationSeconds) + "s)\r\n";
    return text + RunCountsText(working, anonymous);
}

std::string RoundFinishedText(const std::string& timeText, int durationSeconds, int working, int anonymous) {
    return "This round of testing is finished at " + timeText + " (" + std::to_string(durationSeconds) +
           "s)\r\n" + RunCountsText(working, anonymous);
}

std::string TunnelCountsText(const CSettings& settings, const TunnelCounts& counts) {
    std::string text;
    if (settings.TestSSL) text += Format("Https Proxies: %d", counts.https);
    // The comma prefix appears only when the https figure came first: both items give "Https
    // Proxies: 3, Email Proxies: 1".
    if (settings.TestEmail) text += Format(text.empty() ? "Email Proxies: %d" : ", Email Proxies: %d", counts.email);
    // No figure means neither item is set, so the intercept line is skipped too.
    if (text.empty()) return text;
    text += "\r\n";
    // Exactly one interceptor gets singular wording, and larger counts go through Format.
    if (settings.TestSSL && counts.intercepted > 0)
        text += counts.intercepted == 1 ? std::string("1 proxy intercepts https\r\n")
                                        : Format("%d proxies intercept https\r\n", counts.intercepted);
    return text;
}

std::string RetryingText(int queueSize) { return Format("Retrying the %d timeout proxies...\r\n", queueSize); }

std::string PinnedJudgeFailedText(const std::string& judgeUrl) {
    return "The proxy judge " + judgeUrl + " does not answer as a proxy judge; no other judge is used.\r\n";
}

std::string NetworkCheckText(const CSettings& settings) {
    // ProxyOption 2 names the proxy from ProxyDownload and 1 the IE setting; any other value logs
    // nothing.
    if (settings.ProxyOption == 2) return "Checking network status using proxy " + settings.ProxyDownload + "\r\n";
    if (settings.ProxyOption == 1) return "Checking network status using the proxy setting of IE...\r\n";
    return {};
}

std::string DescriptorLimitText(long softLimit, int maxThread, int workers) {
    return "The open-file limit of " + std::to_string(softLimit) + " allows " + std::to_string(workers) +
           " test threads at once, fewer than MaxThread (" + std::to_string(maxThread) +
           "); the other proxies wait for a free thread. Use System Check to see how to raise the limit.\r\n";
}
