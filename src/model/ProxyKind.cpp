/*
 * Maps each proxy kind to its display name and URL scheme through one table, and reads kinds back
 * from names and from the scheme written before an address, comparing letters without regard to
 * case.
 */
#include "model/ProxyKind.h"

#include <algorithm>
#include <cctype>

namespace {

struct KindText {
    ProxyKind kind;
    std::string_view name;
    std::string_view scheme;
};

constexpr KindText kKinds[] = {
    {ProxyKind::kHttp, "HTTP", "http"},
    {ProxyKind::kSocks4, "SOCKS4", "socks4"},
    {ProxyKind::kSocks5, "SOCKS5", "socks5"},
    {ProxyKind::kDetect, "Detect", ""},
};

bool SameLetters(std::string_view a, std::string_view b) {
    // Lengths must match first, so "socks4" never matches "socks4a"; letters compare through
    // tolower on unsigned values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string_view ProxyKindName(ProxyKind kind) {
    for (const KindText& k : kKinds)
        if (k.kind == kind) return k.name;
    return "HTTP";
}

std::optional<ProxyKind> ProxyKindOfName(std::string_view name) {
    for (const KindText& k : kKinds)
        if (SameLetters(k.name, name)) return k.kind;
    return std::nullopt;
}

std::string_view ProxyKindScheme(ProxyKind kind) {
    for (const KindText& k : kKinds)
        if (k.kind == kind) return k.scheme;
    return "http";
}

std::optional<ProxyKind> ProxyKindBefore(std::string_view textBefore) {
    constexpr std::string_view kSeparator = "://";
    if (textBefore.size() < kSeparator.size() || textBefore.substr(textBefore.size() - 3) != kSeparator)
        return std::nullopt;
    textBefore.remove_suffix(kSeparator.size());
    std::size_t start = textBefore.size();
    while (start > 0 && std::isalnum(static_cast<unsigned char>(textBefore[start - 1]))) --start;
    const std::string_view scheme = textBefore.substr(start);
    // socks4a has no table entry and is read as SOCKS4.
    if (SameLetters(scheme, "socks4a")) return ProxyKind::kSocks4;
    // kDetect's empty scheme is skipped, so a "://" with no letters before it names no kind.
    for (const KindText& k : kKinds)
        if (!k.scheme.empty() && SameLetters(k.scheme, scheme)) return k.kind;
    return std::nullopt;
}
