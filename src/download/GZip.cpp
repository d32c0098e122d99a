#include "download/GZip.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace zlib {

namespace {
// A tiny compressed file still reads in pieces of a useful size.
constexpr std::size_t kSmallestPiece = 64 * 1024;
// gzread takes an unsigned count; pieces stay well inside it.
constexpr std::size_t kLargestPiece = std::size_t(16) << 20;

// The size that the gzip trailer claims (modulo 2^32), used only as a hint
// for how much room to make; 0 when the file is too short to have one.
std::size_t TrailerSizeHint(const std::string& path, std::size_t fileSize) {
    if (fileSize < 18) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    unsigned char tail[4] = {};
    std::size_t got = 0;
    if (std::fseek(f, -4, SEEK_END) == 0) got = std::fread(tail, 1, 4, f);
    std::fclose(f);
    if (got != 4) return 0;
    return std::size_t(tail[0]) | std::size_t(tail[1]) << 8 | std::size_t(tail[2]) << 16 | std::size_t(tail[3]) << 24;
}
}  // namespace

CGZip::~CGZip() { Close(); }

bool CGZip::Open(const std::string& path, int mode) {
    if (IsOpen() || mode != kRead) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), W_OK) != 0) return false;
    compressedSize_ = static_cast<std::size_t>(st.st_size);
    file_ = gzopen(path.c_str(), "rb");
    mode_ = file_ ? kRead : kClosed;
    if (file_) gzbuffer(static_cast<gzFile>(file_), 128 * 1024);
    hint_ = TrailerSizeHint(path, compressedSize_);
    return file_ != nullptr;
}

int CGZip::Read(void* buffer, unsigned length) {
    if (!IsOpen() || mode_ != kRead) return 0;
    return gzread(static_cast<gzFile>(file_), buffer, length);
}

CGZip::ReadResult CGZip::ReadAllText(std::string& text, std::size_t limit) {
    text.clear();
    if (!IsOpen() || mode_ != kRead || compressedSize_ == 0) return ReadResult::kEmpty;
    const std::size_t piece = std::clamp(compressedSize_, kSmallestPiece, kLargestPiece);
    // A trailer that tells the truth lets the text be read in place without
    // a second copy; a false one costs only the room it asked for, which
    // stays untouched (and so unused) memory up to the limit.
    if (hint_ > 0 && hint_ <= limit) text.reserve(hint_ + 1);
    std::size_t total = 0;
    for (;;) {
        const std::size_t want = std::min(piece, limit + 1 - total);
        text.resize(total + want);  // geometric growth beyond the reserved room
        const int got = Read(text.data() + total, static_cast<unsigned>(want));
        if (got < 0) {
            std::string().swap(text);
            return ReadResult::kError;
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
        if (total > limit) {
            std::string().swap(text);
            return ReadResult::kTooLarge;
        }
    }
    // zlib ends a cut stream like a whole one and only notes the fault.
    int error = Z_OK;
    gzerror(static_cast<gzFile>(file_), &error);
    if (error != Z_OK) {
        std::string().swap(text);
        return ReadResult::kError;
    }
    text.resize(total);
    if (total == 0) return ReadResult::kEmpty;
    return ReadResult::kOk;
}

bool CGZip::Close() {
    if (!IsOpen()) return false;
    const int result = gzclose(static_cast<gzFile>(file_));
    file_ = nullptr;
    mode_ = kClosed;
    return result == Z_OK;
}

}  // namespace zlib
