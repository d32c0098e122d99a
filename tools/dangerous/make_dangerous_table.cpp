// Builds "DangerousIP.dat" from the plain-text table of ranges kept with the
// sources:  make_dangerous_table TABLE.txt OUTPUT.dat
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/DangerousRanges.h"

int main(int argc, char** argv) {
    // Exit status 2 for wrong usage, 1 for any read, parse or write failure.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TABLE.txt OUTPUT.dat\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    // Reads the whole table as raw bytes.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<AddressRange> ranges;
    std::string error;
    std::string bytes;
    // Encoding runs only on a table that parsed; either step leaves its message in error.
    if (!ParseRangeTable(text, ranges, error) || !EncodeDangerousTable(ranges, bytes, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
        return 1;
    }
    // Writing to OUTPUT.dat.part and renaming it over OUTPUT.dat means a failed run never leaves a
    // half-written table in its place.
    const std::string temporary = std::string(argv[2]) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // flush reports a failed write; the block then closes the file before the rename.
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "%s: cannot replace %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
