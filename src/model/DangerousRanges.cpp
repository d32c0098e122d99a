#include "model/DangerousRanges.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

#include "model/Ipv4Text.h"

namespace {

constexpr char kMagic[4] = {'v', 'n', 't', '\0'};
constexpr size_t kRangeSize = 8;
constexpr size_t kTrailerHead = 13;
constexpr size_t kIndexSize = 256 * 4;

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void AppendU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool ParseRange(std::string_view line, AddressRange& range) {
    if (size_t slash = line.find('/'); slash != std::string_view::npos) {
        unsigned bits = 0;
        std::string_view length = Trim(line.substr(slash + 1));
        auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bits);
        if (ec != std::errc() || end != length.data() + length.size() || bits > 32) return false;
        if (!ParseIpv4(Trim(line.substr(0, slash)), range.first)) return false;
        const uint32_t hostMask = bits == 0 ? 0xFFFFFFFFu : (bits == 32 ? 0u : (0xFFFFFFFFu >> bits));
        if (range.first & hostMask) return false;  // a network address with host bits set is a typo
        range.last = range.first | hostMask;
        return true;
    }
    size_t dash = line.find('-');
    if (dash == std::string_view::npos) return false;
    return ParseIpv4(Trim(line.substr(0, dash)), range.first) &&
           ParseIpv4(Trim(line.substr(dash + 1)), range.last) && range.first <= range.last;
}

// Sorted, non-overlapping ranges cut where the first octet changes.
std::vector<AddressRange> SplitAtFirstOctets(const std::vector<AddressRange>& sorted) {
    std::vector<AddressRange> pieces;
    pieces.reserve(sorted.size());
    for (AddressRange r : sorted) {
        while ((r.first >> 24) != (r.last >> 24)) {
            const uint32_t octetEnd = r.first | 0x00FFFFFFu;
            pieces.push_back({r.first, octetEnd});
            r.first = octetEnd + 1;
        }
        pieces.push_back(r);
    }
    return pieces;
}

}  // namespace

bool ParseRangeTable(std::string_view text, std::vector<AddressRange>& ranges, std::string& error) {
    int lineNumber = 0;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        ++lineNumber;
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        AddressRange range;
        if (!ParseRange(line, range)) {
            error = "line " + std::to_string(lineNumber) + ": not a range: " + std::string(line);
            return false;
        }
        ranges.push_back(range);
    }
    return true;
}

bool EncodeDangerousTable(std::vector<AddressRange> ranges, std::string& bytes, std::string& error) {
    std::sort(ranges.begin(), ranges.end(),
              [](const AddressRange& a, const AddressRange& b) { return a.first < b.first; });
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first <= ranges[i - 1].last) {
            error = "ranges overlap at position " + std::to_string(i);
            return false;
        }
    }
    // The file's index knows each range only by its first address's first
    // octet, so a range that reaches into later octets is written as one
    // piece per octet: every reader of the file then finds all of it.
    ranges = SplitAtFirstOctets(ranges);
    int32_t index[256] = {};
    for (size_t i = ranges.size(); i-- > 0;) index[ranges[i].first >> 24] = static_cast<int32_t>(i + 1);
    const uint32_t trailer = static_cast<uint32_t>(8 + ranges.size() * kRangeSize);
    bytes.assign(kMagic, sizeof kMagic);
    AppendU32(bytes, trailer);
    for (const AddressRange& r : ranges) {
        AppendU32(bytes, r.first);
        AppendU32(bytes, r.last);
    }
    AppendU32(bytes, static_cast<uint32_t>(ranges.size()));
    bytes.append(8, '\0');
    bytes.push_back(static_cast<char>(kRangeSize));
    for (int32_t entry : index) AppendU32(bytes, static_cast<uint32_t>(entry));
    return true;
}

void CDangerousRanges::Load(const std::string& path) {
    if (held_) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void CDangerousRanges::Load(const uint8_t* data, size_t size) {
    if (held_) return;
    if (size < 8 || std::memcmp(data, kMagic, sizeof kMagic) != 0) return;
    const size_t trailer = ReadU32(data + 4);
    if (trailer < 8 || trailer > size || size - trailer < kTrailerHead + kIndexSize) return;
    const uint32_t count = ReadU32(data + trailer);
    if (data[trailer + 12] != kRangeSize) return;
    // The ranges lie between the header and the trailer.
    if (count > (trailer - 8) / kRangeSize) return;
    std::array<int32_t, 256> index{};
    for (size_t k = 0; k < 256; ++k) {
        index[k] = static_cast<int32_t>(ReadU32(data + trailer + kTrailerHead + 4 * k));
        if (index[k] < 0 || static_cast<uint32_t>(index[k]) > count) return;
    }
    // The file's own order and index are not relied on: a table made
    // elsewhere may hold ranges out of order, overlapping, or reaching past
    // their first octet.  The ranges are sorted, joined where they overlap
    // and cut at every first octet, and the index is made from the pieces,
    // so a lookup finds exactly the addresses some range of the file holds.
    std::vector<AddressRange> read(count);
    for (uint32_t i = 0; i < count; ++i) {
        read[i].first = ReadU32(data + 8 + i * kRangeSize);
        read[i].last = ReadU32(data + 8 + i * kRangeSize + 4);
        if (read[i].first > read[i].last) std::swap(read[i].first, read[i].last);
    }
    std::sort(read.begin(), read.end(), [](const AddressRange& a, const AddressRange& b) { return a.first < b.first; });
    std::vector<AddressRange> joined;
    for (const AddressRange& r : read) {
        if (!joined.empty() && (r.first <= joined.back().last || r.first - 1 == joined.back().last)) {
            joined.back().last = std::max(joined.back().last, r.last);
        } else {
            joined.push_back(r);
        }
    }
    ranges_ = SplitAtFirstOctets(joined);
    index_.fill(0);
    for (size_t i = ranges_.size(); i-- > 0;) index_[ranges_[i].first >> 24] = static_cast<int32_t>(i + 1);
    held_ = true;
}

void CDangerousRanges::Release() {
    ranges_.clear();
    ranges_.shrink_to_fit();
    index_.fill(0);
    held_ = false;
}

bool CDangerousRanges::IsDangerous(std::string_view ip) const {
    // Each group counts its characters' values modulo 16: the digit values
    // for digits, whatever the text holds.
    uint32_t parts[4] = {};
    int part = 0;
    int digits = 0;
    for (char c : ip) {
        if (c == '.') {
            if (++part > 3) break;
            digits = 0;
            continue;
        }
        if (++digits > 3) continue;
        parts[part] = parts[part] * 10 + (static_cast<unsigned char>(c) % 16);
    }
    const uint32_t address = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    return IsDangerousAddress(address);
}

bool CDangerousRanges::IsDangerousAddress(uint32_t address) const {
    if (!held_) return false;
    // The pieces of one first octet lie together, sorted and apart.
    const uint32_t octet = address >> 24;
    const int32_t entry = index_[octet];
    if (entry < 1) return false;
    // Pieces before the octet's first one end below the address.
    auto begin = ranges_.begin() + (entry - 1);
    auto after = std::upper_bound(begin, ranges_.end(), address,
                                  [](uint32_t a, const AddressRange& r) { return a < r.first; });
    return after != begin && address <= std::prev(after)->last;
}
