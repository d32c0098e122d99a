/*
 * Turns a judge page fetched through a proxy into one value per server variable and then into an
 * anonymity code. ParseJudgeResponse takes the names in table order, cuts each value with
 * JudgeValueAfter and removes every occurrence of the name from the page, so a shorter name later
 * in the table cannot match inside a longer one already handled. DecideAnonymity looks first for
 * signs of a transparent proxy, among them the own address recorded by CheckJudge anywhere in what
 * is left of the page, then for signs of an anonymous one, and answers elite only when neither
 * appears.
 */
#include <algorithm>
#include <cctype>

#include "probes/Judge.h"
#include "probes/JudgeValue.h"

// Index i here is index i of JudgeVariable and of JudgeValues; reordering one means reordering all
// three.
const std::array<std::string_view, kJudgeVariableCount> kJudgeVariableNames = {
    "KEEP_ALIVE",          "HTTP_MAX_FORWARDS",      "MAX_FORWARDS",          "HTTP_USER_AGENT",
    "HTTP_PROXY_CONNECTION", "HTTP_X_FORWARDED_FOR", "HTTP_FORWARDED",        "FORWARDED",
    "HTTP_VIA",            "HTTP_X_BLUECOAT_VIA",    "HTTP_PC_REMOTE_ADDR",   "REMOTE_ADDR",
    "HTTP_PROXY___________", "HTTP_PROXY____",       "REMOTE_HOST",           "HTTP_X_FWD_IP_ADDR",
    "HTTP_CONNECTION",     "HTTP_X_HOST",            "HTTP_X_REFERER",        "HTTP_X_SERVER_HOSTNAME",
    "PROXY_HOST",          "PROXY_PORT",             "PROXY_REQUEST",         "HTTP_CLIENT_IP",
    "HTTP_PRAGMA",         "HTTP_CACHE_CONTROL",     "HTTP_FROM",
};

namespace {

void ToUpper(std::string& text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
}

void ToLower(std::string& text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
}

// Matches do not overlap: the next search starts after each removed match, so removing "AA" from
// "AAA" leaves "A". With no match, text stays untouched.
void RemoveAll(std::string& text, std::string_view what) {
    if (what.empty()) return;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        from = at + what.size();
    }
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text.swap(out);
}

void RemoveChars(std::string& text, std::string_view chars) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char ch) { return chars.find(ch) != std::string_view::npos; }),
               text.end());
}

bool Contains(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The own address as a whole address, not as part of a longer number:
// 10.1.1.1 is not found in 110.1.1.1 or in 10.1.1.10.
bool ContainsAddress(const std::string& text, const std::string& address) {
    for (std::size_t at = text.find(address); at != std::string::npos; at = text.find(address, at + 1)) {
        std::size_t end = at + address.size();
        bool joinedBefore = at > 0 && (IsDigit(text[at - 1]) || text[at - 1] == '.');
        // A dot joins only when a digit follows it, so "10.1.1.1." at the end of a sentence still
        // matches while "10.1.1.1.5" does not.
        bool joinedAfter = end < text.size() &&
                           (IsDigit(text[end]) || (text[end] == '.' && end + 1 < text.size() && IsDigit(text[end + 1])));
        if (!joinedBefore && !joinedAfter) return true;
    }
    return false;
}

}  // namespace

std::string JudgeValueAfter(const std::string& page, std::size_t end, int formatFlag, std::string_view alsoRemove) {
    if (formatFlag == 1) {
        // Layout 1 skips four fixed characters; the carriage return is searched from the name's
        // end, so one inside those four characters gives empty text.
        std::size_t start = end + 4;
        std::size_t cr = page.find('\r', end);
        // cr > start also guarantees start lies inside the page before substr.
        if (cr == std::string::npos || cr <= start) return {};
        return page.substr(start, cr - start);
    }
    std::size_t lf = page.find('\n', end);
    if (lf == std::string::npos) return {};
    std::string value = page.substr(end, lf - end);
    RemoveAll(value, "<BR>");
    RemoveChars(value, ":= ");
    RemoveChars(value, alsoRemove);
    return value;
}

void ParseJudgeResponse(std::string& response, int formatFlag, JudgeValues& values) {
    // A layout 1 page is searched as it came, so its names must already be upper case there.
    if (formatFlag != 1) ToUpper(response);
    for (int i = 0; i < kJudgeVariableCount; ++i) {
        std::string_view name = kJudgeVariableNames[static_cast<std::size_t>(i)];
        std::string& value = values[static_cast<std::size_t>(i)];
        // Cleared first so an absent variable never keeps the value of an earlier page.
        value.clear();
        std::size_t at = response.find(name);
        if (at == std::string::npos) continue;
        value = JudgeValueAfter(response, at + name.size(), formatFlag, {});
        // Lower-cased so the checks in DecideAnonymity can compare with "keep-alive" and "via".
        ToLower(value);
        // Every occurrence is removed, which also takes the name out of the text DecideAnonymity
        // later searches for the own address.
        RemoveAll(response, name);
    }
}

// The checks run in a fixed order and the first one that fires decides, so every transparent sign
// wins over any anonymous sign.
int DecideAnonymity(std::string& response, const JudgeState& judge, bool strictTest, JudgeValues& values) {
    if (response.empty()) return -1;
    ParseJudgeResponse(response, judge.formatFlag, values);
    auto has = [&](int index) { return !values[static_cast<std::size_t>(index)].empty(); };

    // A page without REMOTE_ADDR is not taken as a judge reply at all.
    if (!has(kRemoteAddr)) return -1;
    // The own address is searched in everything left of the page, not only in named values; with
    // no own address known this check is skipped.
    if (!judge.ownAddress.empty() && ContainsAddress(response, judge.ownAddress)) return kLevelTransparent;
    for (int index : {kHttpPcRemoteAddr, kHttpXFwdIpAddr, kHttpForwarded, kForwarded, kHttpClientIp, kHttpFrom}) {
        if (has(index)) return kLevelTransparent;
    }
    if (has(kHttpXForwardedFor)) return kLevelAnonymous;
    // In the strict test a Connection value that is absent or lacks keep-alive already counts as a
    // proxy sign.
    if (strictTest && !Contains(values[kHttpConnection], "keep-alive")) return kLevelAnonymous;
    if (has(kHttpVia)) return kLevelAnonymous;
    if (Contains(values[kHttpUserAgent], "via")) return kLevelAnonymous;
    for (int index : {kHttpXBluecoatVia, kHttpXHost, kHttpXReferer, kHttpXServerHostname, kHttpProxyConnection,
                      kHttpMaxForwards, kHttpProxy4, kHttpProxy11, kProxyHost, kProxyPort, kProxyRequest}) {
        if (has(index)) return kLevelAnonymous;
    }
    // Strict only: a REMOTE_HOST that differs from REMOTE_ADDR counts as a proxy sign; a missing
    // REMOTE_HOST does not.
    if (strictTest && has(kRemoteHost) && values[kRemoteHost] != values[kRemoteAddr]) return kLevelAnonymous;
    return kLevelElite;
}
