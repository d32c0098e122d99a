#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

// Reads a dotted IPv4 address ("192.0.2.1": four numbers 0..255 and nothing
// else) into address, host byte order.  False for any other text.
inline bool ParseIpv4(std::string_view text, std::uint32_t& address) {
    address = 0;
    for (int part = 0; part < 4; ++part) {
        unsigned octet = 0;
        auto [next, ec] = std::from_chars(text.data(), text.data() + text.size(), octet);
        if (ec != std::errc() || octet > 255 || next == text.data()) return false;
        address = (address << 8) | octet;
        text.remove_prefix(static_cast<size_t>(next - text.data()));
        if (part < 3) {
            if (text.empty() || text.front() != '.') return false;
            text.remove_prefix(1);
        }
    }
    return text.empty();
}
