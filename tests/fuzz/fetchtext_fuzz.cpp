// Fuzz target of the web fetch's body reader: a body delivered in pieces of
// any sizes keeps at most the limit, ends the transfer past it, and keeps
// exactly what a read loop over 1023-byte pieces keeps (each piece's text up
// to its first zero byte).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "download/FetchText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    // A small limit, so that the fuzzer reaches it; the program's is 4 MiB.
    const size_t limit = 1 + in.Byte() * 16u + in.Byte();
    const uint8_t chunking = in.Byte();
    const std::string_view body = in.Rest();

    CFetchTextSink sink(limit);
    size_t at = 0;
    bool ended = false;
    for (size_t round = 0; at < body.size(); ++round) {
        // Piece sizes from 1 up, varied by the chunking byte.
        const size_t piece = std::min(body.size() - at, size_t(1) + (chunking * (round + 1)) % 2100);
        if (!sink.Take(body.substr(at, piece))) {
            ended = true;
            break;
        }
        at += piece;
    }

    const size_t taken = std::min(body.size(), limit);
    if (sink.Received() != taken) std::abort();
    if (ended != (body.size() > limit)) std::abort();
    std::string expected;
    for (size_t p = 0; p < taken; p += kFetchTextPiece) {
        const std::string_view piece = body.substr(p, std::min(kFetchTextPiece, taken - p));
        expected.append(piece.substr(0, std::min(piece.find('\0'), piece.size())));
    }
    if (sink.Text() != expected || sink.Text().size() > limit) std::abort();
    return 0;
}
