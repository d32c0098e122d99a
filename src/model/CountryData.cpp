/*
 * Picks which country database a lookup would use and describes it: the shipped and the refreshed
 * MMDB are compared by build time, the legacy GeoIP file is the fallback, and the build time, in
 * seconds since 1970 UTC, feeds the date text, the six-month age check and the one-line summary.
 * OpenNewestMmdb leaves the chosen MMDB open in the caller's object, while DescribeCountryData
 * uses objects of its own.
 */
#include "model/CountryData.h"

#include <GeoIP.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "model/MmdbCountries.h"
#include "platform/Paths.h"

namespace {
// 183 days, that is 15,811,200 seconds.
constexpr std::int64_t kSixMonthsSeconds = std::int64_t(183) * 24 * 3600;

bool IsDigits(const char* text, int count) {
    for (int i = 0; i < count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}
}  // namespace

CountryDataFiles CountryDataFiles::Default() {
    const std::string program = ProgramFolder();
    return CountryDataFiles{program + "/countries.mmdb", DataFolder() + "countries.mmdb", program + "/ip2country.dat"};
}

CountryDataInfo OpenNewestMmdb(const CountryDataFiles& files, CMmdbCountries& mmdb) {
    // -1 marks the refreshed file unusable, so any shipped file that opens wins the comparison
    // below.
    std::int64_t refreshedBuilt = -1;
    if (!files.refreshed.empty() && mmdb.Open(files.refreshed).empty()) {
        refreshedBuilt = mmdb.BuildEpoch();
        mmdb.Close();
    }
    if (!files.shipped.empty() && mmdb.Open(files.shipped).empty()) {
        // On a tie the shipped file is kept; with shipped built at 100 and refreshed at 200, the
        // shipped file is closed and the refreshed one reopened.
        if (mmdb.BuildEpoch() >= refreshedBuilt) return {CountryDataInfo::Kind::kMmdb, files.shipped, mmdb.BuildEpoch()};
        mmdb.Close();
    }
    if (refreshedBuilt >= 0 && mmdb.Open(files.refreshed).empty())
        return {CountryDataInfo::Kind::kMmdb, files.refreshed, mmdb.BuildEpoch()};
    return {};
}

CountryDataInfo DescribeCountryData(const CountryDataFiles& files) {
    CMmdbCountries mmdb;
    CountryDataInfo info = OpenNewestMmdb(files, mmdb);
    if (info.kind != CountryDataInfo::Kind::kNone) return info;
    GeoIP* gi = GeoIP_open(files.legacy.c_str(), GEOIP_STANDARD | GEOIP_SILENCE);
    if (!gi) return info;
    char* text = GeoIP_database_info(gi);
    info = {CountryDataInfo::Kind::kLegacy, files.legacy, LegacyBuildDate(text)};
    std::free(text);
    GeoIP_delete(gi);
    return info;
}

std::int64_t LegacyBuildDate(const char* databaseInfo) {
    if (!databaseInfo) return 0;
    const char* space = std::strchr(databaseInfo, ' ');
    // The eight characters after the first space must all be digits, as in "20191224".
    if (!space || std::strlen(space + 1) < 8 || !IsDigits(space + 1, 8)) return 0;
    const char* d = space + 1;
    std::tm date{};
    // For "20191224": tm_year 119, tm_mon 11, tm_mday 24; timegm reads the fields as UTC.
    date.tm_year = (d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0') - 1900;
    date.tm_mon = (d[4] - '0') * 10 + (d[5] - '0') - 1;
    date.tm_mday = (d[6] - '0') * 10 + (d[7] - '0');
    if (date.tm_mon < 0 || date.tm_mon > 11 || date.tm_mday < 1 || date.tm_mday > 31) return 0;
    return static_cast<std::int64_t>(timegm(&date));
}

std::string CountryDataDateText(std::int64_t builtAt) {
    // Zero and negative times give "unknown"; the 16-byte buffer holds "YYYY-MM-DD" and its
    // terminator.
    if (builtAt <= 0) return "unknown";
    const std::time_t seconds = static_cast<std::time_t>(builtAt);
    std::tm date{};
    if (!gmtime_r(&seconds, &date)) return "unknown";
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &date);
    return text;
}

// Strictly more than 183 days; a builtAt of 0 counts as old for any present-day now.
bool CountryDataIsOld(std::int64_t builtAt, std::int64_t now) { return now - builtAt > kSixMonthsSeconds; }

std::string CountryDataAgeQuestion(const CountryDataInfo& info, std::int64_t now) {
    if (info.kind == CountryDataInfo::Kind::kNone || !CountryDataIsOld(info.builtAt, now)) return {};
    return "The country data is from " + CountryDataDateText(info.builtAt) +
           ", more than six months old: the countries of proxies may be wrong.\r\n\r\n"
           "Do you want to update the country data now?";
}

std::string CountryDataLine(const CountryDataInfo& info) {
    switch (info.kind) {
    case CountryDataInfo::Kind::kMmdb: return "Country data: " + CountryDataDateText(info.builtAt) + " (MMDB)";
    case CountryDataInfo::Kind::kLegacy:
        return "Country data: " + CountryDataDateText(info.builtAt) + " (legacy GeoIP)";
    case CountryDataInfo::Kind::kNone: break;
    }
    return "Country data: none";
}
