#pragma once

#include <cstddef>
#include <string>

// The gzip file reader of encoded list replies, over zlib's gz* interface.
// Only the read side exists: nothing in the program writes gzip data (the
// list service compresses in memory with zlib itself).
namespace zlib {

// The most that one read-everything call hands back.  No list comes near it;
// a stream that expands beyond it (a decompression bomb) is refused.
inline constexpr std::size_t kDecompressedLimit = std::size_t(256) << 20;

class CZipper {
public:
    enum Mode : int { kClosed = 0, kWrite = 1, kRead = 2 };

    virtual ~CZipper() = default;
    int GetMode() const { return mode_; }

protected:
    int mode_ = kClosed;
};

class CGZip : public CZipper {
public:
    enum class ReadResult {
        kOk,
        kEmpty,     // the stream holds no data at all
        kError,     // zlib reported a damaged or truncated stream
        kTooLarge,  // more than the limit; nothing is kept
    };

    CGZip() = default;
    ~CGZip() override;
    CGZip(const CGZip&) = delete;
    CGZip& operator=(const CGZip&) = delete;

    // Mode kRead only.  Fails when a file is already open, when path does not
    // exist or may not be written by this process, or when zlib cannot open it.
    bool Open(const std::string& path, int mode);
    bool IsOpen() const { return file_ != nullptr; }
    // gzread's result: bytes read, 0 at the end, -1 on error; 0 when not
    // open for reading.
    int Read(void* buffer, unsigned length);
    // The whole decompressed text.  Anything but kOk leaves text empty.
    // Grows by at least the compressed size per read, so a highly compressed
    // stream costs a linear number of reads and copies.
    ReadResult ReadAllText(std::string& text, std::size_t limit = kDecompressedLimit);
    // True when gzclose reports no error; false when nothing was open.
    bool Close();

private:
    void* file_ = nullptr;  // gzFile
    std::size_t compressedSize_ = 0;
    std::size_t hint_ = 0;  // decompressed size the trailer claims
};

}  // namespace zlib
