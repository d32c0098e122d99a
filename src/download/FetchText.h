#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a text fetch keeps of a page's body, fed piece by piece as the
// transfer delivers it.  The body counts in pieces of kFetchTextPiece bytes,
// as a read loop with that buffer would see it: a zero byte ends the text of
// its piece.  At most `limit` bytes of body are taken; past that, Take
// refuses, which ends the transfer.
inline constexpr std::size_t kFetchTextPiece = 1023;

class CFetchTextSink {
public:
    explicit CFetchTextSink(std::size_t limit) : limit_(limit) {}

    // False once the limit has been reached: the rest of data is not taken.
    bool Take(std::string_view data);

    std::string& Text() { return text_; }
    std::size_t Received() const { return received_; }

private:
    std::size_t limit_;
    std::string text_;
    std::size_t received_ = 0;  // body bytes taken so far
    bool pieceCut_ = false;     // a zero byte was seen in the current piece
};
