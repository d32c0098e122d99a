#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "DangerousIP.dat": IPv4 ranges of military and government networks whose
// proxies the user may want off the list.  Layout (little-endian):
//   0      "vnt\0"
//   4      T, offset of the trailer
//   8      the ranges, each first and last address (both included), sorted by
//          first address and not overlapping
//   T      R, the number of ranges; 8 unused bytes; S = 8, the size of a range
//   T + 13 first-octet index: 256 signed 32-bit entries, entry k = 1 + the
//          position of the first range whose first address begins with k, or 0
struct AddressRange {
    uint32_t first = 0;
    uint32_t last = 0;
};

// Reads the plain-text table kept with the sources: one range per line,
// "a.b.c.d/len" or "a.b.c.d - e.f.g.h", "#" starts a comment.  On a bad line
// returns false with its number and the reason in error.
bool ParseRangeTable(std::string_view text, std::vector<AddressRange>& ranges, std::string& error);

// The file's bytes for a set of ranges; sorts them first and cuts a range
// that reaches past its first octet into one piece per octet.  False (with
// a reason) when two ranges overlap.
bool EncodeDangerousTable(std::vector<AddressRange> ranges, std::string& bytes, std::string& error);

// The ranges while a delete-dangerous command runs.
class CDangerousRanges {
public:
    // Holds the ranges of the file; a missing or malformed file holds
    // nothing.  Keeps what is held when called again.
    void Load(const std::string& path);
    void Load(const uint8_t* data, size_t size);
    void Release();
    bool Held() const { return held_; }

    // Whether the address lies in a held range.  The held ranges are cut at
    // every first octet, so the pieces of the address's own first octet are
    // all that need searching.
    bool IsDangerous(std::string_view ip) const;
    bool IsDangerousAddress(uint32_t address) const;

private:
    bool held_ = false;
    std::vector<AddressRange> ranges_;
    std::array<int32_t, 256> index_{};
};
