#pragma once

#include <cstddef>
#include <string_view>

// What the bytes a SOCKS proxy sent so far say.  The parsers take the
// whole answer received up to now and never read past it, so a proxy that
// sends too little or too much cannot make them read outside the bytes.
struct SocksAnswer {
    enum Verdict {
        kNeedMore,    // not complete yet: length is how many bytes it needs at least
        kGranted,     // length bytes are the answer; what follows is the far end's
        kRefused,     // the proxy answered, and not yes
        kNeedsLogin,  // a SOCKS5 proxy that takes no client without a login
        kMalformed,   // not a SOCKS answer of this step
    };
    Verdict verdict;
    std::size_t length;
};

// The SOCKS5 method choice (RFC 1928 section 3): version 5, then 00 (no
// login), FF (no method acceptable) or 02 (user name and password).
SocksAnswer ParseSocks5Choice(std::string_view bytes);
// The SOCKS5 reply to CONNECT (section 6), bound address of any type
// (IPv4, a name of up to 255 bytes, IPv6).
SocksAnswer ParseSocks5Reply(std::string_view bytes);
// The SOCKS4 reply: version 0, code 5A granted (5B..5D refused), port and
// address, eight bytes in all.
SocksAnswer ParseSocks4Reply(std::string_view bytes);
