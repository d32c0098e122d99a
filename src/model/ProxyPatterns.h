#pragma once

#include <functional>
#include <string_view>

// The two shapes of proxy text that imports search for, anywhere in a text:
//   general: "(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}[: \t]\d{2,5})([# \t]([A-Z-]{2}))?"
//   service: "(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}[ \t:]\d{2,5})[# \t]([12])[# \t]([A-Z-]{2})"
// A service line of the vendor's list looks like 1.2.3.4:8080#1#US.
// A match is a proxy only when its numbers are whole (no digit right before
// the address or right after the port: 11234.5.6.7 and :123456 are not cut
// into a proxy) and within range (IsProxyAddress).  A one-digit port never
// matches, so ports 1 to 9 written alone are not found.
struct ProxyMatch {
    std::string_view ip;
    std::string_view port;
    std::string_view level;    // "1" or "2"; service pattern only
    std::string_view country;  // two characters, or empty when the optional group did not match
};

// The one check every imported address passes: four decimal octets of 0 to
// 255 and a decimal port of 1 to 65535.  Whatever the form the address was
// written in, it enters the list only through here.
bool IsProxyAddress(std::string_view ip, std::string_view port);

enum class ProxyPattern { kGeneral, kService };

// Calls found for every match, in text order; each search starts where the
// previous match ended.  Returns the number of matches.
size_t ForEachProxyMatch(ProxyPattern pattern, std::string_view text,
                         const std::function<void(const ProxyMatch&)>& found);

// Fast mode for big files: lines of the form IP ":" port that pass
// IsProxyAddress.  A line ends at a line feed; a
// carriage return before it is dropped, and a last line without a line feed
// is read too.
size_t ForEachAddressLine(std::string_view text, const std::function<void(std::string_view ip, std::string_view port)>& found);
