// Fuzz target of a downloaded country database as the update checks it and
// the lookup then reads it: any bytes open or are refused without a crash;
// a database that opens places no loopback address in a country, and every
// lookup gives an id of the country table.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/CountryTable.h"
#include "model/MmdbCountries.h"

namespace {
std::string TemporaryCopy(const uint8_t* data, size_t size) {
    std::string path = "/tmp/vantor-countrydata-fuzz-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return path;
}
}  // namespace

// Debian 12's libmaxminddb (1.7.1) loses a few kilobytes in MMDB_open when a
// file's description metadata is invalid; upstream mended it later (their
// pull request 356).  The loss is the library's, bounded and only on a
// refused file, so the leak check leaves that library out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmaxminddb.so"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = TemporaryCopy(data, size);
    CMmdbCountries db;
    const std::string refusal = db.Open(path);
    ::unlink(path.c_str());  // the mapping stays readable
    if (!refusal.empty()) {
        if (db.IsOpen() || db.CountryIdOf("8.8.8.8") != 0) std::abort();
        return 0;
    }
    if (db.CountryIdOf("127.0.0.1") != 0) std::abort();
    const std::uint32_t probes[] = {0, 1, 0x01000001, 0x08080808, 0x7f000001, 0xc0a80001, 0xfffffffe, 0xffffffff};
    for (std::uint32_t address : probes) {
        const int id = db.CountryIdOf(address);
        if (id < 0 || id >= CountryIdCount()) std::abort();
    }
    return 0;
}
