/*
 * Tests the legacy country table and CCountryDatabase. It checks names, codes and continents per
 * identifier, the lookup of a list through the build's legacy file, the message shown when that
 * file is missing or unreadable, and how each Open passes the IP-echo answer to the sink set on
 * the database.
 */
#include <gtest/gtest.h>

#include <map>

#include "ModelFixture.h"
#include "download/WebFetch.h"
#include "model/CountryTable.h"
#include "support/LabServer.h"

namespace {

TEST(CountryTable, DisplayNamesAndCodes) {
    EXPECT_EQ(CountryIdCount(), 256);
    // Identifier 185's display name is "Russian"; the other codes checked below get short common
    // names such as "North Korea".
    EXPECT_EQ(CountryDisplayName(185), "Russian");
    EXPECT_EQ(CountryDisplayName(0), "unknown");
    EXPECT_EQ(CountryDisplayName(-1), "unknown");
    // -2 and 256 lie outside the table and give empty text, while 0 and -1 both read "unknown".
    EXPECT_EQ(CountryDisplayName(-2), "");
    EXPECT_EQ(CountryDisplayName(256), "");
    for (const auto& [code, name] : std::map<std::string, std::string>{
             {"KP", "North Korea"}, {"KR", "South Korea"}, {"IR", "Iran"}, {"LA", "Laos"}, {"DE", "Germany"}}) {
        EXPECT_EQ(CountryDisplayName(CountryIdByCode(code)), name) << code;
    }
    EXPECT_EQ(CountryCodeText(0), "--");
    EXPECT_EQ(CountryCodeText(-1), "--");
    EXPECT_EQ(CountryCodeText(-2), "");
    EXPECT_EQ(CountryCodeText(256), "");
    EXPECT_EQ(CountryIdByCode("ZZ"), 0);
    // Codes are matched case-sensitively, so a lowercase code is not found and gives 0.
    EXPECT_EQ(CountryIdByCode("us"), 0);
    EXPECT_EQ(CountryCodeText(CountryIdByCode("US")), "US");
    CProxyRecord r;
    r.country = 185;
    EXPECT_EQ(r.CountryCodeText(), "RU");
}

TEST(CountryTable, ContinentHeadings) {
    std::map<std::string, int> perContinent;
    for (int id = 0; id < CountryIdCount(); ++id) ++perContinent[CountryContinent(id)];
    // The counts add up to 256, one heading for each identifier; "--" holds the identifiers with
    // no continent.
    EXPECT_EQ(perContinent, (std::map<std::string, int>{{"NA", 41}, {"EU", 53}, {"OC", 26}, {"AS", 54}, {"SA", 14},
                                                        {"AF", 58}, {"AN", 5}, {"--", 5}}));
    EXPECT_EQ(CountryContinent(1), "AS");
    EXPECT_EQ(CountryContinent(2), "EU");
    EXPECT_EQ(CountryContinent(244), "--");
    EXPECT_EQ(CountryContinent(-1), "");
}

TEST(CountryDatabase, ListLookupWithTheBuildsDatabase) {
    ModelFixture f;
    const struct {
        const char* ip;
        const char* code;  // "--": no country known for the address
    } cases[] = {
        {"8.8.8.8", "US"},      {"9.9.9.9", "FR"},   {"193.0.6.139", "NL"}, {"202.12.27.33", "JP"},
        {"10.1.1.1", "--"},     {"127.0.0.1", "--"}, {"999.1.1.1", "--"},   {"", "--"},
    };
    std::vector<const char*> addresses;
    for (const auto& c : cases) addresses.push_back(c.ip);
    const std::vector<CProxyRecord*> records = f.AddAndLookUp(addresses);
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(CountryCodeText(records[i]->country), cases[i].code) << cases[i].ip << " " << records[i]->country;
    EXPECT_TRUE(f.ui.Messages().empty());
    // No database handle stays open once the list has been looked up.
    EXPECT_FALSE(f.model.Countries().HasHandle());
}

TEST(CountryDatabase, MissingOrDamagedDatabase) {
    TempDir folder;
    const std::string damaged = folder.File("ip2country.dat");
    // An empty file stands in for a damaged database.
    WriteWholeFile(damaged, "");  // the library cannot read an empty database
    for (const std::string& path : {folder.File("absent.dat"), damaged}) {
        SCOPED_TRACE(path);
        ModelFixture f(path);
        CProxyRecord* r = f.Add("8.8.8.8", "80");
        r->country = 42;
        f.model.LookUpCountries();
        EXPECT_EQ(f.ui.Messages(),
                  (std::vector<std::string>{"Your ip2country.dat is corrupted. VNT cannot detect the country of proxies."}));
        // The lookup fails, so the record keeps the country it already had.
        EXPECT_EQ(r->country, 42);
    }
}

// Each open hands the IP-echo service's answer to the one owner of the own
// address; the database keeps none of its own.
TEST(CountryDatabase, OpenRefreshesTheOwnAddress) {
    LabServer echo("127.0.0.61");
    ASSERT_TRUE(echo.Start());
    CSettings settings;
    settings.ProxyOption = 0;
    CCountryDatabase database(CountryDataFiles{"", "", BuildFolder() + "/ip2country.dat"}, echo.Url("/ip"),
                              SettingsTextFetcher(settings));
    std::vector<std::string> handed;
    database.SetOwnAddressSink([&](std::string address) { handed.push_back(std::move(address)); });
    EXPECT_EQ(database.Open(), 0);
    // Each Open that has an address to ask makes exactly one request and hands exactly one answer.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].rfind("127.0.0.", 0), 0u) << handed[0];
    EXPECT_EQ(echo.RequestCount("/ip"), 1);

    // A reply without a dot empties the own address.
    LabReply noAddress;
    noAddress.body = "no address here";
    echo.SetPage("/ip", noAddress);
    EXPECT_EQ(database.Open(), 0);
    database.SetIpEchoUrl("");
    EXPECT_EQ(database.Open(), 0);
    // Both the reply without a dot and the empty address hand an empty string; only the first of
    // those two opens contacts the server, so the count stops at 2.
    EXPECT_EQ(handed, (std::vector<std::string>{handed[0], "", ""}));
    EXPECT_EQ(echo.RequestCount("/ip"), 2);
}

}  // namespace
