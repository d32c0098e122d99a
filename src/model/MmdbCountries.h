#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A MaxMind DB (MMDB) country database read through libmaxminddb.  The
// country is taken from whichever common layout the file uses:
// "country_code" (ip-location-db) or "country" -> "iso_code" (GeoLite2,
// DB-IP), and handed out as the legacy country table's id, so lists saved
// with the legacy database keep their meaning (US stays 225).
// One thread at a time uses an open database.
class CMmdbCountries {
public:
    CMmdbCountries();
    ~CMmdbCountries();
    CMmdbCountries(const CMmdbCountries&) = delete;
    CMmdbCountries& operator=(const CMmdbCountries&) = delete;

    // Opens path and checks that it is a country database: it opens, holds
    // at least one country a search reaches, and places no loopback address
    // in a country.  Empty text when usable; otherwise why not, and the
    // database is closed.
    std::string Open(const std::string& path);
    void Close();
    bool IsOpen() const { return open_; }

    // The country id of an IPv4 address in dotted text: 0 when the database
    // has none for it or names a code the table does not know, -1 when the
    // text is not an IPv4 address.
    int CountryIdOf(const char* ipv4);
    // The same for an address in host byte order.
    int CountryIdOf(std::uint32_t address);
    // The ids of many addresses (host byte order) in their order, as
    // CountryIdOf gives them.  The addresses are taken in sorted order and
    // each network of the database is searched once, which makes a list of
    // a million several times quicker than one search per address.
    std::vector<int> CountryIdsOf(const std::vector<std::uint32_t>& addresses);

    // When the file was made (seconds since 1970, UTC), from its metadata.
    std::int64_t BuildEpoch() const;
    // Bytes of the file mapped into memory while open.
    std::size_t MappedBytes() const;

private:
    int CountryIdOfEntry(std::uint32_t offset, const void* entry);
    // The id of address and the last address of the database's network
    // that holds it.
    int CountryIdWithin(std::uint32_t address, std::uint32_t& networkEnd);
    bool HoldsCountries();

    struct Handle;
    std::unique_ptr<Handle> handle_;
    bool open_ = false;
    // A country database has a few hundred distinct entries for millions of
    // networks: each entry is decoded once.
    std::unordered_map<std::uint32_t, int> idByEntry_;
};
