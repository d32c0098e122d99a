/*
 * Keeps a body's text the way a loop reading 1023-byte pieces as C strings would: after a zero
 * byte, the rest of that piece is dropped, and the next piece keeps text again.
 */
#include "download/FetchText.h"

#include <algorithm>
#include <cstring>

bool CFetchTextSink::Take(std::string_view data) {
    std::size_t at = 0;
    while (at < data.size()) {
        if (received_ >= limit_) return false;
        const std::size_t inPiece = received_ % kFetchTextPiece;
        if (inPiece == 0) pieceCut_ = false;
        // One step never crosses a piece boundary or the limit.
        const std::size_t take = std::min({data.size() - at, kFetchTextPiece - inPiece, limit_ - received_});
        if (!pieceCut_) {
            const char* nul = static_cast<const char*>(std::memchr(data.data() + at, '\0', take));
            const std::size_t keep = nul ? static_cast<std::size_t>(nul - (data.data() + at)) : take;
            text_.append(data.data() + at, keep);
            pieceCut_ = nul != nullptr;
        }
        at += take;
        received_ += take;
    }
    return true;
}
