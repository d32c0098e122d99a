/*
 * Parses SOCKS answers step by step from whatever bytes have come so far. Each parser returns
 * kNeedMore with the length it needs at least, or a verdict as soon as the bytes already decide
 * it. The reader uses that length to ask for no more than the answer holds.
 */
#include "probes/connect/SocksReply.h"

namespace {

// Taken as unsigned, so codes such as 0xFF and 0x5A compare as written.
unsigned char At(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

}  // namespace

SocksAnswer ParseSocks5Choice(std::string_view bytes) {
    if (bytes.size() < 2) return {SocksAnswer::kNeedMore, 2};
    if (At(bytes, 0) != 5) return {SocksAnswer::kMalformed, 2};
    switch (At(bytes, 1)) {
    case 0x00: return {SocksAnswer::kGranted, 2};
    case 0x02:
    // Both a password request and "no acceptable method" count as needing a login.
    case 0xFF: return {SocksAnswer::kNeedsLogin, 2};
    default: return {SocksAnswer::kMalformed, 2};
    }
}

SocksAnswer ParseSocks5Reply(std::string_view bytes) {
    // VER REP RSV ATYP, then the bound address and two bytes of port.
    constexpr std::size_t kFixed = 4;
    // Five bytes are needed before the length is known, since byte 4 holds a name's length.
    if (bytes.size() < kFixed + 1) return {SocksAnswer::kNeedMore, kFixed + 1};
    if (At(bytes, 0) != 5 || At(bytes, 2) != 0) return {SocksAnswer::kMalformed, kFixed};
    std::size_t address;
    switch (At(bytes, 3)) {
    case 0x01: address = 4; break;
    case 0x03: address = 1 + At(bytes, 4); break;
    case 0x04: address = 16; break;
    default: return {SocksAnswer::kMalformed, kFixed};
    }
    const std::size_t length = kFixed + address + 2;
    // A refusal is reported once its length is known, even before all of it arrived, and reading
    // stops there.
    if (At(bytes, 1) != 0) return {SocksAnswer::kRefused, length};
    if (bytes.size() < length) return {SocksAnswer::kNeedMore, length};
    return {SocksAnswer::kGranted, length};
}

SocksAnswer ParseSocks4Reply(std::string_view bytes) {
    constexpr std::size_t kLength = 8;
    // Checked in stages, so a wrong version byte fails after one byte instead of waiting for
    // eight.
    if (bytes.empty()) return {SocksAnswer::kNeedMore, kLength};
    if (At(bytes, 0) != 0) return {SocksAnswer::kMalformed, kLength};
    if (bytes.size() < 2) return {SocksAnswer::kNeedMore, kLength};
    const unsigned char code = At(bytes, 1);
    if (code >= 0x5B && code <= 0x5D) return {SocksAnswer::kRefused, kLength};
    if (code != 0x5A) return {SocksAnswer::kMalformed, kLength};
    if (bytes.size() < kLength) return {SocksAnswer::kNeedMore, kLength};
    return {SocksAnswer::kGranted, kLength};
}
