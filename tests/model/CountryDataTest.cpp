/*
 * Tests country lookup from MMDB files that MmdbWriter builds during the test, and the choice
 * between the shipped MMDB file, the data folder's copy and the legacy file. The cases check that
 * batch and single lookups agree, that unreadable or unsuitable files are refused and the legacy
 * data takes over, that the later build time decides which file is used, and how dates and the age
 * rule are worded. Each test writes its files into its own TempDir, so the tests share no files.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "model/CountryData.h"
#include "model/CountryTable.h"
#include "model/MmdbCountries.h"
#include "support/MmdbWriter.h"
#include "support/TempDir.h"

namespace {

// Build time stamped into the generated databases; other tests compare against it and against
// whole-day offsets from it.
constexpr std::int64_t kJune2026 = 1781725910;  // 2026-06-17
constexpr std::int64_t kDay = 24 * 3600;

// A few networks of known countries, one more specific network inside a
// wider one, and a code the legacy table does not know.
MmdbWriter KnownNetworks(MmdbWriter::Layout layout, std::int64_t builtAt = kJune2026) {
    // Callers only pass positive build times, so the cast to unsigned keeps the value unchanged.
    MmdbWriter writer(layout, static_cast<std::uint64_t>(builtAt));
    writer.Add("1.0.0.0/24", "AU");
    writer.Add("8.8.8.0/24", "US");
    writer.Add("9.9.9.0/24", "FR");
    writer.Add("193.0.0.0/16", "NL");
    // Lies inside the /16 above, so its addresses must resolve to the more specific network, DE,
    // while the rest of the /16 stays NL.
    writer.Add("193.0.6.0/24", "DE");
    writer.Add("202.12.27.0/24", "JP");
    // The country table does not know this code, so CountryIdByCode gives 0 and the text for the
    // address reads "--", the same as for an address in no network.
    writer.Add("5.5.5.0/24", "ZZ");
    return writer;
}

TEST(CountryDataMmdb, KnownAddressesInBothLayouts) {
    const struct {
        const char* ip;
        const char* code;  // "--": no country for the address
    } cases[] = {
        {"1.0.0.1", "AU"},     {"8.8.8.8", "US"},   {"9.9.9.9", "FR"},       {"193.0.7.1", "NL"},
        {"193.0.6.139", "DE"}, {"202.12.27.33", "JP"}, {"5.5.5.5", "--"},   {"10.1.1.1", "--"},
        {"127.0.0.1", "--"},   {"255.255.255.255", "--"},
    };
    // Each layout the writer can emit must give the same codes, so the lookup has to read the
    // country from either record shape.
    for (MmdbWriter::Layout layout : {MmdbWriter::Layout::kCountryCode, MmdbWriter::Layout::kCountryIsoCode}) {
        SCOPED_TRACE(static_cast<int>(layout));
        TempDir folder;
        ASSERT_TRUE(KnownNetworks(layout).WriteTo(folder.File("countries.mmdb")));
        // The legacy entry names a file that does not exist and the middle entry is empty, so
        // every answer must come from the MMDB file.
        ModelFixture f(CountryDataFiles{folder.File("countries.mmdb"), "", folder.File("absent.dat")});
        std::vector<const char*> addresses;
        for (const auto& c : cases) addresses.push_back(c.ip);
        const std::vector<CProxyRecord*> records = f.AddAndLookUp(addresses);
        // AddAndLookUp returns the records in the order of the addresses, so index i matches
        // cases[i].
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(CountryCodeText(records[i]->country), cases[i].code) << cases[i].ip;
        // Lists saved with the legacy data keep their numbers.
        EXPECT_EQ(records[1]->country, 225);
        // A database that opens without trouble must send no message to the user.
        EXPECT_TRUE(f.ui.Messages().empty());
        EXPECT_EQ(f.model.Countries().InUse().path, folder.File("countries.mmdb"));
    }
}

TEST(CountryDataMmdb, TextThatIsNotAnAddress) {
    TempDir folder;
    ASSERT_TRUE(KnownNetworks(MmdbWriter::Layout::kCountryCode).WriteTo(folder.File("c.mmdb")));
    CMmdbCountries db;
    ASSERT_EQ(db.Open(folder.File("c.mmdb")), "");
    // Text with an octet above 255 and empty text both give -1, which CountryCodeText shows as
    // "--".
    EXPECT_EQ(db.CountryIdOf("999.1.1.1"), -1);
    EXPECT_EQ(db.CountryIdOf(""), -1);
    EXPECT_EQ(db.CountryIdOf("8.8.8.8"), CountryIdByCode("US"));
    EXPECT_EQ(db.BuildEpoch(), kJune2026);
    EXPECT_GT(db.MappedBytes(), 0u);
}

// The batch lookup of a list gives what one search per address gives, also
// across nested networks, their edges and the ends of the address space.
TEST(CountryDataMmdb, ListLookupAgreesWithSingleLookups) {
    MmdbWriter writer;
    writer.Add("0.0.0.0/8", "US");
    writer.Add("8.0.0.0/8", "US");
    writer.Add("8.8.0.0/16", "FR");
    writer.Add("8.8.8.0/24", "DE");
    writer.Add("8.8.8.8/32", "JP");
    writer.Add("128.0.0.0/2", "NL");
    writer.Add("255.255.255.255/32", "AU");
    TempDir folder;
    ASSERT_TRUE(writer.WriteTo(folder.File("c.mmdb")));
    CMmdbCountries db;
    ASSERT_EQ(db.Open(folder.File("c.mmdb")), "");
    std::vector<std::uint32_t> addresses = {0, 0x00ffffff, 0x01000000, 0x07ffffff, 0x08000000, 0x0807ffff,
                                            0x08080000, 0x08080807, 0x08080808, 0x08080809, 0x080808ff,
                                            0x0808ffff, 0x08090000, 0x7fffffff, 0x80000000, 0xbfffffff,
                                            0xc0000000, 0xfffffffe, 0xffffffff, 0x08080808, 0};
    std::mt19937 random(3);
    // Shifting right by 0 to 7 bits clears top bits more often, which places more random addresses
    // in the low, densely nested networks; the fixed seed makes every run the same.
    for (int i = 0; i < 20000; ++i) addresses.push_back(static_cast<std::uint32_t>(random()) >> (random() % 8));
    const std::vector<int> ids = db.CountryIdsOf(addresses);
    ASSERT_EQ(ids.size(), addresses.size());
    // Each result of the batch lookup must equal what a single lookup gives for the same address.
    for (size_t i = 0; i < addresses.size(); ++i) EXPECT_EQ(ids[i], db.CountryIdOf(addresses[i])) << addresses[i];
    // Index 8 is 0x08080808, the /32 network (JP); index 9 is one above it and falls back to the
    // /24 (DE).
    EXPECT_EQ(ids[8], CountryIdByCode("JP"));
    EXPECT_EQ(ids[9], CountryIdByCode("DE"));
    // Index 18 is 0xffffffff, its own /32 (AU). Index 17, 0xfffffffe, lies past the /2 that ends
    // at 0xbfffffff and is in no network, so the batch gives 0 rather than -1.
    EXPECT_EQ(ids[18], CountryIdByCode("AU"));
    EXPECT_EQ(ids[17], 0);
}

// Files that must never be taken for country data.
TEST(CountryDataMmdb, RefusesWhatIsNoCountryDatabase) {
    // Bytes of a valid database; its halves below stand for files cut short at either end.
    const std::string good = KnownNetworks(MmdbWriter::Layout::kCountryCode).Bytes();
    // A well-formed database whose records carry no country.
    MmdbWriter noCountry(MmdbWriter::Layout::kNoCountry);
    noCountry.Add("8.8.8.0/24", "US");
    // A well-formed database that places a network over the loopback range counts as no country
    // data and must be refused.
    MmdbWriter loopback;
    loopback.Add("8.8.8.0/24", "US");
    loopback.Add("127.0.0.0/8", "US");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "<html><body>Not Found</body></html>"},
        {"first half", good.substr(0, good.size() / 2)},
        {"last half", good.substr(good.size() / 2)},
        {"no country", noCountry.Bytes()},
        {"loopback placed", loopback.Bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        ASSERT_TRUE(WriteWholeFile(folder.File("c.mmdb"), c.bytes));
        CMmdbCountries db;
        // Open returns an empty text on success and the problem otherwise, so a non-empty result
        // marks the refusal.
        EXPECT_NE(db.Open(folder.File("c.mmdb")), "");
        EXPECT_FALSE(db.IsOpen());
        // The legacy file takes over, so nothing breaks.
        ModelFixture f(CountryDataFiles{folder.File("c.mmdb"), "", BuildFolder() + "/ip2country.dat"});
        f.Add("127.0.0.1", "80");
        f.model.LookUpCountries();
        EXPECT_EQ(f.model.Countries().InUse().kind, CountryDataInfo::Kind::kLegacy);
        EXPECT_TRUE(f.ui.Messages().empty());
    }
}

// The data folder's copy is used when it is newer than the shipped one.
TEST(CountryDataChoice, NewerCopyWins) {
    // These values index expected[] below, so their order must stay the same as that array's.
    enum Which { kShipped, kRefreshed, kLegacy };
    const struct {
        const char* name;
        // A positive build time writes a database stamped with that time, 0 writes no file and -1
        // writes bytes that are not a database; the same rule holds for refreshed.
        std::int64_t shipped;    // build time; 0: no file, -1: damaged file
        std::int64_t refreshed;
        Which used;
    } cases[] = {
        {"refreshed newer", kJune2026, kJune2026 + kDay, kRefreshed},
        {"refreshed older", kJune2026, kJune2026 - kDay, kShipped},
        {"same date", kJune2026, kJune2026, kShipped},
        {"refreshed damaged", kJune2026, -1, kShipped},
        {"shipped missing", 0, kJune2026 - kDay, kRefreshed},
        {"shipped damaged", -1, kJune2026 - kDay, kRefreshed},
        {"neither", 0, 0, kLegacy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const CountryDataFiles files{folder.File("shipped.mmdb"), folder.File("refreshed.mmdb"),
                                     BuildFolder() + "/ip2country.dat"};
        auto place = [](const std::string& path, std::int64_t builtAt) {
            if (builtAt > 0) {
                ASSERT_TRUE(KnownNetworks(MmdbWriter::Layout::kCountryCode, builtAt).WriteTo(path));
            } else if (builtAt < 0) {
                ASSERT_TRUE(WriteWholeFile(path, "damaged"));
            }
        };
        place(files.shipped, c.shipped);
        place(files.refreshed, c.refreshed);
        const std::string expected[] = {files.shipped, files.refreshed, files.legacy};
        // DescribeCountryData must make the same choice that CCountryDatabase::Open makes, and
        // report the same build time.
        const CountryDataInfo described = DescribeCountryData(files);
        EXPECT_EQ(described.path, expected[c.used]);
        CCountryDatabase database(files, "", {});
        // Open returns 0 on success here, even when only the legacy file is available.
        EXPECT_EQ(database.Open(), 0);
        EXPECT_EQ(database.InUse().path, expected[c.used]);
        EXPECT_EQ(database.InUse().builtAt, described.builtAt);
    }
}

TEST(CountryDataAge, DatesAndTheSixMonthRule) {
    EXPECT_EQ(CountryDataDateText(kJune2026), "2026-06-17");
    // A build time of 0 means unknown and is written as "unknown" rather than as a date.
    EXPECT_EQ(CountryDataDateText(0), "unknown");
    EXPECT_EQ(CountryDataDateText(LegacyBuildDate("GEO-106FREE 20191224 Build 1 Copyright (c) 2019 MaxMind")),
              "2019-12-24");
    // Rejected texts: empty, no date after the first word, seven digits, month 13, and a letter
    // among the digits; each gives 0.
    for (const char* info : {"", "GEO-106FREE", "GEO-106FREE 2019122", "GEO-106FREE 20191324 Build", "x 2019a224"})
        EXPECT_EQ(LegacyBuildDate(info), 0) << info;
    EXPECT_EQ(LegacyBuildDate(nullptr), 0);
    // Data 180 days old is not yet old and data 190 days old is, so the six-month limit lies
    // between these two ages.
    EXPECT_FALSE(CountryDataIsOld(kJune2026, kJune2026 + 180 * kDay));
    EXPECT_TRUE(CountryDataIsOld(kJune2026, kJune2026 + 190 * kDay));
    // An unknown build time (0) counts as old.
    EXPECT_TRUE(CountryDataIsOld(0, kJune2026));
    EXPECT_EQ(CountryDataLine({CountryDataInfo::Kind::kMmdb, "x", kJune2026}), "Country data: 2026-06-17 (MMDB)");
    // A default CountryDataInfo describes no data at all.
    EXPECT_EQ(CountryDataLine({}), "Country data: none");
    // The build's legacy copy names its date.
    const CountryDataInfo legacy = DescribeCountryData(CountryDataFiles{"", "", BuildFolder() + "/ip2country.dat"});
    EXPECT_EQ(legacy.kind, CountryDataInfo::Kind::kLegacy);
    EXPECT_GT(legacy.builtAt, 0);
}

}  // namespace
