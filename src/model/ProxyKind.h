#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// How a proxy is spoken to.  The value is stored in the record and in the
// list file, so values never change meaning; a new kind takes a new value.
// SOCKS4 covers SOCKS4a, which is how a SOCKS4 proxy is asked to resolve a
// name itself.
enum class ProxyKind : uint8_t {
    kHttp = 0,
    kSocks4 = 1,
    kSocks5 = 2,
    kDetect = 3,  // not known yet: the next test finds it out by speaking to the proxy
};
inline constexpr int kProxyKindCount = 4;

// "HTTP", "SOCKS4", "SOCKS5", "Detect": the names the window and the command
// line show and the settings keep.
std::string_view ProxyKindName(ProxyKind kind);
// The kind of a name, in any case; nullopt for no kind.
std::optional<ProxyKind> ProxyKindOfName(std::string_view name);
// The URL scheme of a kind: "http", "socks4", "socks5"; empty for kDetect.
std::string_view ProxyKindScheme(ProxyKind kind);
// The kind that a scheme written right before an address names, when the
// text before the address ends in "http://", "socks4://", "socks4a://" or
// "socks5://" (in any case); nullopt otherwise.
std::optional<ProxyKind> ProxyKindBefore(std::string_view textBefore);
