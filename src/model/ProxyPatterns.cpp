/*
 * Finds proxies in import text, either with two PCRE2 patterns compiled once per process or, in
 * fast mode, by splitting lines at their first colon. Each candidate is split into ip and port and
 * must pass IsProxyAddress before the caller's callback sees it; the views it hands over point
 * into the searched text.
 */
#include "model/ProxyPatterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

constexpr const char* kGeneralPattern = R"((?<!\d)(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}[: \t]\d{2,5}(?!\d))([# \t]([A-Z-]{2}))?)";
constexpr const char* kServicePattern = R"((?<!\d)(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}[ \t:]\d{2,5}(?!\d))[# \t]([12])[# \t]([A-Z-]{2}))";

class CompiledPattern {
public:
    explicit CompiledPattern(const char* source) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
        // A pattern that does not compile throws on the first call of Compiled for it.
        if (!code_) throw std::logic_error("proxy pattern does not compile");
        // JIT is used when pcre2_jit_compile succeeds; otherwise Match falls back to pcre2_match.
        jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
    }
    ~CompiledPattern() { pcre2_code_free(code_); }

    int Match(const char* text, size_t length, size_t start, pcre2_match_data* data) const {
        auto subject = reinterpret_cast<PCRE2_SPTR>(text);
        if (jit_) return pcre2_jit_match(code_, subject, length, start, 0, data, nullptr);
        return pcre2_match(code_, subject, length, start, 0, data, nullptr);
    }
    pcre2_code* Code() const { return code_; }

private:
    pcre2_code* code_ = nullptr;
    bool jit_ = false;
};

const CompiledPattern& Compiled(ProxyPattern pattern) {
    // Function-local statics compile each pattern on first use, and the language makes that first
    // construction happen once even with several threads.
    static const CompiledPattern general(kGeneralPattern);
    static const CompiledPattern service(kServicePattern);
    return pattern == ProxyPattern::kGeneral ? general : service;
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

std::string_view Group(const char* text, const PCRE2_SIZE* ovector, int group, int groupsSet) {
    // rc is one more than the highest group set, so a group at or past it, or one left unset,
    // gives an empty view: a general match without a country returns 2, and group 3 is empty.
    if (group >= groupsSet || ovector[2 * group] == PCRE2_UNSET) return {};
    return std::string_view(text + ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group]);
}

// Every tab and space of the proxy text counts as ":", and the text is cut at its first ":".
void SplitAddress(std::string_view proxy, ProxyMatch& match) {
    size_t cut = proxy.find_first_of(": \t");
    match.ip = proxy.substr(0, cut);
    match.port = cut == std::string_view::npos ? std::string_view() : proxy.substr(cut + 1);
}

long DecimalValue(std::string_view text, size_t digits) {
    // Returns -1 for empty text, more than digits characters or any non-digit; leading zeros count
    // toward the limit, so "0255" fails as an octet while "010" gives 10.
    if (text.empty() || text.size() > digits) return -1;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

bool IsProxyAddress(std::string_view ip, std::string_view port) {
    for (int octet = 0; octet < 4; ++octet) {
        const size_t dot = octet < 3 ? ip.find('.') : ip.size();
        if (dot == std::string_view::npos) return false;
        const long value = DecimalValue(ip.substr(0, dot), 3);
        if (value < 0 || value > 255) return false;
        ip.remove_prefix(octet < 3 ? dot + 1 : dot);
    }
    // Port 0 and 65536 fail, as does any port longer than five characters.
    const long number = DecimalValue(port, 5);
    return ip.empty() && number >= 1 && number <= 65535;
}

size_t ForEachProxyMatch(ProxyPattern pattern, std::string_view text,
                         const std::function<void(const ProxyMatch&)>& found) {
    const CompiledPattern& compiled = Compiled(pattern);
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(compiled.Code(), nullptr));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const char* base = text.data();
    size_t start = 0;
    size_t count = 0;
    while (start < text.size()) {
        int rc = compiled.Match(base, text.size(), start, data.get());
        // rc is 0 or less both when no match remains and on a matching error; either ends the
        // search with the count so far.
        if (rc <= 0) break;
        ProxyMatch match;
        SplitAddress(Group(base, ovector, 1, rc), match);
        if (!IsProxyAddress(match.ip, match.port)) {
            // A proxy may still begin inside the refused text: 256.0.0.1 10.0.0.1:80.
            start = ovector[0] + 1;
            continue;
        }
        if (pattern == ProxyPattern::kGeneral) {
            match.country = Group(base, ovector, 3, rc);
        } else {
            match.level = Group(base, ovector, 2, rc);
            match.country = Group(base, ovector, 3, rc);
        }
        found(match);
        ++count;
        // The next search starts at the match's end, after any country the match took.
        start = ovector[1];
    }
    return count;
}

size_t ForEachAddressLine(std::string_view text,
                          const std::function<void(std::string_view ip, std::string_view port)>& found) {
    size_t count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const char* lf = static_cast<const char*>(std::memchr(text.data() + pos, '\n', text.size() - pos));
        // A line runs to the next line feed, or to the end of the text for the last one.
        size_t end = lf ? static_cast<size_t>(lf - text.data()) : text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = lf ? end + 1 : text.size();
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view ip = line.substr(0, colon);
        std::string_view port = line.substr(colon + 1);
        if (!IsProxyAddress(ip, port)) continue;
        found(ip, port);
        ++count;
    }
    return count;
}
