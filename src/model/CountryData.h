#pragma once

#include <cstdint>
#include <string>

class CMmdbCountries;

// The files the country of a proxy may come from.  The MMDB databases come
// first: the one the package ships and the one "Update country data" keeps
// in the data folder, whichever was built later (the shipped one on a tie).
// The legacy GeoIP file is read only when neither is usable, so an old
// installation keeps working.
struct CountryDataFiles {
    std::string shipped;    // program folder + "/countries.mmdb"
    std::string refreshed;  // data folder + "countries.mmdb"
    std::string legacy;     // program folder + "/ip2country.dat"

    // The places the program uses.
    static CountryDataFiles Default();
};

// The data a lookup would use now.
struct CountryDataInfo {
    enum class Kind { kNone, kMmdb, kLegacy };
    Kind kind = Kind::kNone;
    std::string path;
    std::int64_t builtAt = 0;  // seconds since 1970, UTC; 0 when unknown
};

// Opens the newest usable MMDB of files into mmdb and tells which it is;
// kind kNone (and mmdb closed) when neither is usable.
CountryDataInfo OpenNewestMmdb(const CountryDataFiles& files, CMmdbCountries& mmdb);

// What a lookup would use now, found with handles of its own, so it may be
// asked on any thread.
CountryDataInfo DescribeCountryData(const CountryDataFiles& files);

// The build date of the legacy database, from its info text
// ("GEO-106FREE 20191224 Build 1 ..."); 0 when it names none.
std::int64_t LegacyBuildDate(const char* databaseInfo);

// "2026-06-17" for a time in seconds since 1970 (UTC); "unknown" for 0.
std::string CountryDataDateText(std::int64_t builtAt);

// True when data built at builtAt is more than six months older than now.
bool CountryDataIsOld(std::int64_t builtAt, std::int64_t now);

// System Check's question when the data is more than six months old at
// now; empty when it is not.
std::string CountryDataAgeQuestion(const CountryDataInfo& info, std::int64_t now);

// The credit the licence of the shipped data asks for (CC BY 4.0), as About
// shows it.
inline constexpr char kShippedCountryDataCredit[] =
    "Shipped country data: ip-location-db geo-whois-asn-country, made from\n"
    "the RIRs' data published by the NRO (nro.net), licensed CC BY 4.0.";

// One line naming the data and its date, as About and the filter dialog
// show it ("Country data: 2026-06-17 (MMDB)").
std::string CountryDataLine(const CountryDataInfo& info);
