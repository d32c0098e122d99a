// Fuzz target of the SOCKS answer parsers: any bytes a proxy sends give a
// verdict without reading past them; a complete answer names a length
// within the bytes; every shorter prefix of an answer asks for more, and a
// verdict, once given, stays when more bytes follow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "probes/connect/SocksReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (SocksAnswer (*parse)(std::string_view) : {ParseSocks5Choice, ParseSocks5Reply, ParseSocks4Reply}) {
        const SocksAnswer whole = parse(bytes);
        if (whole.verdict == SocksAnswer::kNeedMore) {
            if (whole.length <= size) std::abort();
            continue;
        }
        if (whole.verdict == SocksAnswer::kGranted && whole.length > size) std::abort();
        if (whole.length > 4 + 1 + 255 + 2) std::abort();
        // The first bytes that gave the verdict give it alone.
        for (std::size_t n = 0; n <= size; ++n) {
            const SocksAnswer prefix = parse(bytes.substr(0, n));
            if (prefix.verdict == SocksAnswer::kNeedMore) {
                if (prefix.length <= n) std::abort();
                continue;
            }
            if (prefix.verdict != whole.verdict || prefix.length != whole.length) std::abort();
            break;
        }
    }
    return 0;
}
