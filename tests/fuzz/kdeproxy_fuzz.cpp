// Fuzz target of the KDE proxy settings file (kioslaverc): any text takes a
// key; the key then reads back as written (without surrounding blanks),
// another key keeps its value, and every line of the file but the one
// replaced is still there, in order.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/proxy/kde/KdeProxyFile.h"

namespace {

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        lines.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// What the callers write: key names of letters and digits, a group and a
// value on one line (the group name without line breaks).
std::string Key(std::string_view raw, const char* fallback) {
    std::string key;
    for (char c : raw)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key.push_back(c);
    return key.empty() ? fallback : key;
}
std::string OneLine(std::string_view raw) {
    std::string text;
    for (char c : raw)
        if (c != '\n' && c != '\r') text.push_back(c);
    return text;
}
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const std::string group = OneLine(in.Field());
    const std::string key = Key(in.Field(), "ProxyType");
    const std::string other = Key(in.Field(), "httpProxy");
    const std::string value = OneLine(in.Field());
    const std::string_view text = in.Rest();

    const std::string before = KdeConfigValue(text, group, other);
    const std::string written = SetKdeConfigValue(text, group, key, value);
    if (KdeConfigValue(written, group, key) != Trim(value)) std::abort();
    if (other != key && KdeConfigValue(written, group, other) != before) std::abort();

    // The old lines are a subsequence of the new ones, but for one at most:
    // front[i] is where greedy matching of old[0, i) ends in now, back[i]
    // where matching old[i, n) from the end starts; dropping old[r] leaves a
    // subsequence exactly when front[r] <= back[r + 1].
    const std::vector<std::string> old = Lines(text);
    const std::vector<std::string> now = Lines(written);
    if (now.size() > old.size() + 3) std::abort();
    const size_t n = old.size();
    // Unmatchable prefixes end past the end, unmatchable suffixes start before the start.
    const long long lines = static_cast<long long>(now.size());
    std::vector<long long> front(n + 1, lines + 1), back(n + 1, -1);
    front[0] = 0;
    for (size_t i = 0, j = 0; i < n; ++i) {
        while (j < now.size() && now[j] != old[i]) ++j;
        if (j == now.size()) break;
        front[i + 1] = static_cast<long long>(++j);
    }
    back[n] = lines;
    for (size_t i = n, j = now.size(); i-- > 0;) {
        while (j > 0 && now[j - 1] != old[i]) --j;
        if (j == 0) break;
        back[i] = static_cast<long long>(--j);
    }
    bool kept = front[n] <= lines;
    for (size_t r = 0; r < n && !kept; ++r) kept = front[r] <= back[r + 1];
    if (!kept) std::abort();
    return 0;
}
