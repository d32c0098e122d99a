// Fuzz target of the dangerous address table "DangerousIP.dat": any bytes
// load without a crash, and when a table is held, every lookup answers as a
// plain scan of the ranges the file holds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/DangerousRanges.h"

namespace {
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
std::string Dotted(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 255) + "." + std::to_string(a >> 8 & 255) + "." +
           std::to_string(a & 255);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDangerousRanges table;
    table.Load(data, size);
    if (!table.Held()) {
        if (table.IsDangerous("10.0.0.1")) std::abort();
        return 0;
    }
    // The file held it, so its header is whole: the ranges lie after byte 8.
    const uint32_t trailer = U32(data + 4);
    const uint32_t count = U32(data + trailer);
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t first = U32(data + 8 + 8 * i), last = U32(data + 12 + 8 * i);
        if (first > last) std::swap(first, last);
        ranges.emplace_back(first, last);
    }
    auto scan = [&](uint32_t a) {
        for (const auto& [first, last] : ranges)
            if (first <= a && a <= last) return true;
        return false;
    };
    // Probes: every range's edges and their neighbours, and a few spread out.
    std::vector<uint32_t> probes = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (size_t i = 0; i < ranges.size() && i < 200; ++i)
        for (uint32_t edge : {ranges[i].first, ranges[i].second})
            for (uint32_t d : {0u, 1u, 0xFFFFFFFFu}) probes.push_back(edge + d);
    for (uint32_t a : probes) {
        if (table.IsDangerousAddress(a) != scan(a)) std::abort();
        if (table.IsDangerous(Dotted(a)) != scan(a)) std::abort();
    }
    return 0;
}
