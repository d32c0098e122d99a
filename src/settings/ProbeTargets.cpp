/*
 * Parses the https and e-mail probe targets from settings text into HttpsTarget and MailTarget.
 * Both parsers share SplitHostPort, which limits hosts to letters, digits, '-', '.' and '_', and
 * ports to 1 through 65535. ParseHttpsUrl adds a scheme check that ignores case, the path, and
 * whether the host is a dotted IPv4 address. Each parser fills a fresh value and assigns it to
 * target only on success, so a refused text leaves target as it was.
 */
#include "settings/ProbeTargets.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsDottedAddress(const std::string& host) {
    in_addr parsed{};
    return inet_pton(AF_INET, host.c_str(), &parsed) == 1;
}

bool ValidHost(const std::string& host) {
    // 253 characters is the longest DNS name; only the first character is checked for '.' or '-',
    // and any mix of allowed characters may follow.
    return !host.empty() && host.size() <= 253 && host.front() != '.' && host.front() != '-' &&
           std::all_of(host.begin(), host.end(), IsHostChar);
}

// "host" or "host:port" into host and port (kept when absent).
bool SplitHostPort(std::string_view text, std::string& host, int& port) {
    std::string_view portText;
    // Only the first colon splits, so "a:1:2" gives port text "1:2", which the digit test refuses.
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        portText = text.substr(colon + 1);
        text = text.substr(0, colon);
        // At most five digits keeps stoi within int range; "0" and "70000" pass this test and fail
        // the range check below.
        if (portText.empty() || portText.size() > 5 ||
            !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        port = std::stoi(std::string(portText));
        if (port < 1 || port > 65535) return false;
    }
    host.assign(text);
    return ValidHost(host);
}

}  // namespace

bool ParseHttpsUrl(const std::string& url, HttpsTarget& target) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size()) return false;
    std::string scheme = url.substr(0, kScheme.size());
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != kScheme) return false;
    std::string_view rest(url);
    rest.remove_prefix(kScheme.size());
    // Without a slash, substr(0, npos) takes the whole rest as host:port, and the path keeps its
    // default "/".
    std::size_t slash = rest.find('/');
    HttpsTarget parsed;
    parsed.keyword = target.keyword;  // the keyword is the caller's, not part of the URL
    if (!SplitHostPort(rest.substr(0, slash), parsed.host, parsed.port)) return false;
    if (slash != std::string_view::npos) parsed.path.assign(rest.substr(slash));
    // The fragment is cut before the character check, so "/a#b c" passes as "/a".
    if (auto fragment = parsed.path.find('#'); fragment != std::string::npos) parsed.path.resize(fragment);
    // Refuses spaces, control bytes, DEL and every byte from 0x80 up.
    if (!std::all_of(parsed.path.begin(), parsed.path.end(),
                     [](unsigned char c) { return c > ' ' && c < 0x7f; }))
        return false;
    parsed.hostIsAddress = IsDottedAddress(parsed.host);
    target = std::move(parsed);
    return true;
}

bool ParseMailHost(const std::string& text, MailTarget& target) {
    MailTarget parsed;
    if (!SplitHostPort(text, parsed.host, parsed.port)) return false;
    target = std::move(parsed);
    return true;
}
