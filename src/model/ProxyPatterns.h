#pragma once

#include <functional>
#include <string_view>

// The two shapes of proxy text that imports search for, anywhere in a text:
//   general: "(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}[: \t]\d{2,5})([# \t]([A-Z-]{2}))?"
//   service: "(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}[ \t:]\d{2,5})[# \t]([12])[# \t]([A-Z-]{2})"
// A service line of the vendor's list looks like 1.2.3.4:8080#1#US.
struct ProxyMatch {
    std::string_view ip;
    std::string_view port;
    std::string_view level;    // "1" or "2"; service pattern only
    std::string_view country;  // two characters, or empty when the optional group did not match
};

enum class ProxyPattern { kGeneral, kService };

// Calls found for every match, in text order; each search starts where the
// previous match ended.  Returns the number of matches.
size_t ForEachProxyMatch(ProxyPattern pattern, std::string_view text,
                         const std::function<void(const ProxyMatch&)>& found);

// Fast mode for big files: lines of the form IP text ":" port text, checked
// only for lengths (IP 1..15, port 1..5).  A line ends at a line feed; a
// carriage return before it is dropped, and a last line without a line feed
// is read too.
size_t ForEachAddressLine(std::string_view text, const std::function<void(std::string_view ip, std::string_view port)>& found);
