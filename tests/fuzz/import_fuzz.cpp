// Fuzz target of the text import: every proxy the general pattern (or the
// fast mode) reports lies within the input, after the one before it, and is
// an IPv4 address with octets of 0 to 255 and a port of 1 to 65535.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/ProxyPatterns.h"

namespace {

// True when the text has from least to most bytes, all of them ASCII digits.
bool Digits(std::string_view text, size_t least, size_t most) {
    if (text.size() < least || text.size() > most) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool DottedQuad(std::string_view ip) {
    for (int group = 0; group < 4; ++group) {
        const size_t dot = group < 3 ? ip.find('.') : ip.size();
        if (dot == std::string_view::npos || !Digits(ip.substr(0, dot), 1, 3)) return false;
        if (std::atoi(std::string(ip.substr(0, dot)).c_str()) > 255) return false;
        ip.remove_prefix(group < 3 ? dot + 1 : dot);
    }
    return ip.empty();
}

// Up to five digits, no fewer than least, with a value from 1 to 65535: "0" and "65536" fail.
bool PortNumber(std::string_view port, size_t least) {
    if (!Digits(port, least, 5)) return false;
    const int value = std::atoi(std::string(port).c_str());
    return value >= 1 && value <= 65535;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto within = [&](std::string_view part) {
        return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
    };
    // Both patterns are checked; lastEnd restarts with each, and every match must begin at or
    // after the end of the port before it.
    for (ProxyPattern pattern : {ProxyPattern::kGeneral, ProxyPattern::kService}) {
        const char* lastEnd = text.data();
        ForEachProxyMatch(pattern, text, [&](const ProxyMatch& m) {
            if (!within(m.ip) || !within(m.port) || m.ip.data() < lastEnd || m.port.data() <= m.ip.data()) std::abort();
            if (!DottedQuad(m.ip) || !PortNumber(m.port, 2)) std::abort();
            const char separator = m.ip.data()[m.ip.size()];
            // The port begins right after a single ':', space or tab that follows the IP.
            if (m.port.data() != m.ip.data() + m.ip.size() + 1 || (separator != ':' && separator != ' ' && separator != '\t'))
                std::abort();
            // The country is optional; when given it is two bytes of the input.
            if (!m.country.empty() && (!within(m.country) || m.country.size() != 2)) std::abort();
            // The service pattern's level must be "1" or "2".
            if (pattern == ProxyPattern::kService && m.level != "1" && m.level != "2") std::abort();
            lastEnd = m.port.data() + m.port.size();
        });
    }
    const char* lastEnd = text.data();
    // The address-line reader accepts one-digit ports and only ':' between IP and port.
    ForEachAddressLine(text, [&](std::string_view ip, std::string_view port) {
        if (!within(ip) || !within(port) || ip.data() < lastEnd) std::abort();
        if (!DottedQuad(ip) || !PortNumber(port, 1)) std::abort();
        if (port.data() != ip.data() + ip.size() + 1 || port.data()[-1] != ':') std::abort();
        lastEnd = port.data() + port.size();
    });
    return 0;
}
