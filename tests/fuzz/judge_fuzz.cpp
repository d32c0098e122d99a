// Feeds arbitrary bytes to the judge analysis as a proxy's answer, in both
// page layouts, with and without strict mode and an own address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "probes/Judge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the layout, strict mode and whether an own address is known.
    uint8_t mode = data[0];
    std::string page(reinterpret_cast<const char*>(data + 1), size - 1);

    JudgeState judge;
    judge.formatFlag = mode & 1;
    if (mode & 4) judge.ownAddress = "127.0.0.1";
    JudgeValues values;
    int level = DecideAnonymity(page, judge, (mode & 2) != 0, values);
    if (level != -1 && level != kLevelElite && level != kLevelAnonymous && level != kLevelTransparent) __builtin_trap();
    if (level != -1 && values[kRemoteAddr].empty()) __builtin_trap();
    return 0;
}
