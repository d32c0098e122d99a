/*
 * Tests the continent and country check tree and the list filter that both work from
 * per-identifier flags. Flags are a vector indexed by country identifier, with 1 meaning shown.
 * CCountryCheckTree derives the states of its continents and root from the flags and writes them
 * back through Flags. ApplyCountryFilter rebuilds the list's view from master using the same
 * flags, and CountryFilterText puts the filter into words for the bar.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model/CountryFilter.h"
#include "model/CountryTable.h"
#include "model/CountryTree.h"
#include "ModelFixture.h"

namespace {

// 257 entries cover identifiers 0 to 255 plus index 256, which the tree does not list but whose
// flag Flags keeps.
std::vector<int> AllShown() { return std::vector<int>(257, 1); }

// CountryIdByCode gives 0 for an unknown code, so a mistyped code would set the flag of identifier
// 0 instead.
std::vector<int> Only(std::initializer_list<const char*> codes) {
    std::vector<int> flags(257, 0);
    for (const char* code : codes) flags[CountryIdByCode(code)] = 1;
    return flags;
}

// Position of a continent and of a country within it.
std::pair<size_t, size_t> Place(const CCountryCheckTree& tree, int id) {
    const auto& continents = tree.Continents();
    for (size_t c = 0; c < continents.size(); ++c)
        for (size_t k = 0; k < continents[c].countries.size(); ++k)
            if (continents[c].countries[k].id == id) return {c, k};
    ADD_FAILURE() << "identifier " << id << " not in the tree";
    return {0, 0};
}

}  // namespace

TEST(CountryTree, EightContinentsInOrderWithSortedLabels) {
    const auto& continents = CountryContinents();
    std::vector<std::string> names;
    size_t countries = 0;
    for (const auto& c : continents) {
        names.push_back(c.name);
        countries += c.countries.size();
        for (size_t k = 1; k < c.countries.size(); ++k) EXPECT_LE(c.countries[k - 1].label, c.countries[k].label);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"North America", "Europe", "Oceania", "Asia", "South America", "Africa",
                                               "Antarctica", "Other"}));
    // 256 identifiers, "O1" among them twice.
    EXPECT_EQ(countries, 255u);
    // Index 7 is "Other", the last continent in the order checked above.
    const auto& other = continents[7].countries;
    auto label = [&](int id) {
        for (const auto& e : other)
            if (e.id == id) return e.label;
        return std::string();
    };
    EXPECT_EQ(label(0), "Unknown");
    EXPECT_EQ(label(244), "Anonymous Country (A1)");
    EXPECT_EQ(label(245), "Satellite Provider (A2)");
    const auto& europe = continents[1].countries;
    EXPECT_NE(std::find_if(europe.begin(), europe.end(),
                           [](const CountryEntry& e) { return e.label == "Germany (DE)"; }),
              europe.end());
}

TEST(CountryTree, StatesFromFlagsAndDerivedUpperLevels) {
    {
        CCountryCheckTree all(AllShown());
        EXPECT_TRUE(all.Root());
        for (size_t c = 0; c < 8; ++c) {
            EXPECT_TRUE(all.Continent(c));
            for (size_t k = 0; k < all.Continents()[c].countries.size(); ++k) EXPECT_TRUE(all.Country(c, k));
        }
    }
    // A stored value with fewer fields than countries: the missing ones are unchecked.
    std::vector<int> shortFlags(100, 1);
    // With only 100 flags, identifiers from 100 up count as unchecked: 150 is unchecked, so its
    // continent and the root are unchecked too, while 50 stays checked.
    CCountryCheckTree partial(shortFlags);
    EXPECT_FALSE(partial.Root());
    const auto [c, k] = Place(partial, 150);
    EXPECT_FALSE(partial.Country(c, k));
    EXPECT_FALSE(partial.Continent(c));
    const auto [c2, k2] = Place(partial, 50);
    EXPECT_TRUE(partial.Country(c2, k2));
}

TEST(CountryTree, ClickRules) {
    CCountryCheckTree tree(AllShown());
    // Antarctica is index 6 in the order above and has few countries, which keeps the loop short.
    const size_t antarctica = 6;
    const size_t n = tree.Continents()[antarctica].countries.size();
    ASSERT_GE(n, 2u);
    // Unchecking countries one by one leaves the continent checked until the last.
    for (size_t k = 0; k < n; ++k) {
        tree.ClickCountry(antarctica, k);
        EXPECT_FALSE(tree.Country(antarctica, k));
        // A continent changes state only when all of its countries agree. It stays checked until
        // the last country is unchecked, and checking one back afterwards does not check it again.
        EXPECT_EQ(tree.Continent(antarctica), k + 1 < n) << k;
    }
    EXPECT_TRUE(tree.Root());  // a country click never reaches the root
    // Checking one back checks the continent only when all agree.
    tree.ClickCountry(antarctica, 0);
    EXPECT_FALSE(tree.Continent(antarctica));

    // A continent click sets its countries; the root follows when all continents agree.
    tree.ClickContinent(1);
    EXPECT_FALSE(tree.Continent(1));
    for (size_t k = 0; k < tree.Continents()[1].countries.size(); ++k) EXPECT_FALSE(tree.Country(1, k));
    EXPECT_TRUE(tree.Root());

    // The root click sets everything.
    tree.ClickRoot();
    EXPECT_FALSE(tree.Root());
    for (size_t c = 0; c < 8; ++c) {
        EXPECT_FALSE(tree.Continent(c));
        for (size_t k = 0; k < tree.Continents()[c].countries.size(); ++k) EXPECT_FALSE(tree.Country(c, k));
    }
    // Checking seven of the eight continents leaves the root unchecked; it follows only when the
    // eighth makes all of them agree.
    for (size_t c = 0; c < 7; ++c) tree.ClickContinent(c);
    EXPECT_FALSE(tree.Root());
    tree.ClickContinent(7);
    EXPECT_TRUE(tree.Root());

    // Flags come from the countries; flags of unlisted identifiers keep their value.
    CCountryCheckTree some(Only({"DE"}));
    std::vector<int> before = Only({"DE"});
    before[256] = 1;
    // Flags starts from the given vector and overwrites only the listed identifiers, so index 256
    // keeps its 1, and a tree built from the same flags returns the vector unchanged.
    const std::vector<int> flags = some.Flags(before);
    EXPECT_EQ(flags, before);
    const auto [c, k] = Place(some, CountryIdByCode("FR"));
    some.ClickCountry(c, k);
    EXPECT_EQ(some.Flags(before)[CountryIdByCode("FR")], 1);
}

// The table holds "O1" at two identifiers; the tree lists it once and its
// check box sets the flags of both, so records of either follow it.
TEST(CountryTree, OtherIsListedOnceAndCoversBothIdentifiers) {
    const auto& other = CountryContinents()[7].countries;
    const auto o1 = [](const CountryEntry& e) { return e.label == "Other (O1)"; };
    EXPECT_EQ(std::count_if(other.begin(), other.end(), o1), 1);
    CCountryCheckTree tree(AllShown());
    // Identifiers 246 and 255 both hold "O1"; the one listed entry keeps the other identifier in
    // sameCode.
    const auto [c, k] = Place(tree, 246);
    EXPECT_EQ(tree.Continents()[c].countries[k].sameCode, (std::vector<int>{255}));
    tree.ClickCountry(c, k);
    const std::vector<int> flags = tree.Flags(AllShown());
    EXPECT_EQ(flags[246], 0);
    EXPECT_EQ(flags[255], 0);
    EXPECT_EQ(flags[CountryIdByCode("DE")], 1);
}

TEST(CountryFilter, ViewHoldsOnlyShownCountriesWithUnknownFollowingItsEntry) {
    ModelFixture f;
    const int de = CountryIdByCode("DE");
    const int fr = CountryIdByCode("FR");
    struct Row {
        int country;
        int anonymity;
    };
    // Countries -2 and -1 lie outside the table; with 0 they make up the rows that follow the
    // Unknown flag at index 0.
    const Row rows[] = {{de, 1}, {fr, 2}, {CountryIdByCode("JP"), 3}, {-2, -2}, {-1, -2}, {0, 1}, {de, 3}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        CProxyRecord* r = f.Add("10.0.0." + std::to_string(i + 1), "80");
        r->country = rows[i].country;
        r->anonymity = rows[i].anonymity;
        r->latency = 100;
    }
    // The view starts as a full copy of master; each ApplyCountryFilter call below rebuilds it
    // from master.
    f.list.view = f.list.master;

    struct Case {
        std::vector<int> flags;
        std::vector<std::string> shown;
        int anonymous;
    };
    std::vector<int> withUnknown = Only({"FR"});
    withUnknown[0] = 1;
    const Case cases[] = {
        {Only({"DE"}), {"10.0.0.1:80", "10.0.0.7:80"}, 1},
        {withUnknown, {"10.0.0.2:80", "10.0.0.4:80", "10.0.0.5:80", "10.0.0.6:80"}, 2},
        {Only({}), {}, 0},
        {AllShown(), {"10.0.0.1:80", "10.0.0.2:80", "10.0.0.3:80", "10.0.0.4:80", "10.0.0.5:80", "10.0.0.6:80",
                      "10.0.0.7:80"}, 3},
        {std::vector<int>(3, 1), {"10.0.0.4:80", "10.0.0.5:80", "10.0.0.6:80"}, 1},  // short flags hide the rest
    };
    for (const Case& c : cases) {
        const CountryFilterResult result = ApplyCountryFilter(f.list, c.flags, f.settings.Items());
        std::vector<std::string> shown;
        for (size_t row = 0; row < f.list.view.size(); ++row) {
            const CProxyRecord* r = f.list.view[row];
            shown.push_back(r->AddressText());
            // Each shown record's index is its row in the view, and index2 is its position in
            // master.
            EXPECT_EQ(r->index, row);
            EXPECT_EQ(f.list.master[r->index2], r);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(result.shown, c.shown.size());
        EXPECT_EQ(result.total, 7u);
        // The expected counts match the shown rows whose anonymity is 1 or 2. For example, the
        // FR-plus-Unknown case shows anonymities 2, -2, -2 and 1, which gives 2.
        EXPECT_EQ(f.list.anonymous.load(), c.anonymous);
        EXPECT_EQ(f.list.master.size(), 7u);
    }
}

TEST(CountryFilter, DeleteSelectedOnAFilteredViewRemovesThoseRecords) {
    ModelFixture f;
    for (int i = 1; i <= 6; ++i) f.Add("10.0.1." + std::to_string(i), "80")->country = i % 2 ? CountryIdByCode("DE") : CountryIdByCode("FR");
    f.list.view = f.list.master;
    ApplyCountryFilter(f.list, Only({"FR"}), f.settings.Items());
    ASSERT_EQ(f.list.view.size(), 3u);
    f.model.DeleteSelected({false, true, false});
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"10.0.1.1:80", "10.0.1.2:80", "10.0.1.3:80", "10.0.1.5:80",
                                                         "10.0.1.6:80"}));
    // After the deletion the view holds the whole list again and the bar returns to the show-all
    // text.
    EXPECT_EQ(f.list.view.size(), 5u);  // and the show-all refresh shows the whole list again
    EXPECT_EQ(f.host.filterText, "Show all the proxies in the list. Click here to filter the proxy list.");
}

TEST(CountryFilter, TheBarSaysWhatIsShownInPlainWords) {
    std::vector<int> allButTwo = AllShown();
    allButTwo[CountryIdByCode("CN")] = 0;
    allButTwo[CountryIdByCode("RU")] = 0;
    std::vector<int> five = Only({"DE", "FR", "JP", "US", "BR"});
    struct Case {
        std::vector<int> flags;
        CountryFilterResult result;
        std::string text;
    };
    // Names are sorted alphabetically, and only the first three are listed before "and N more".
    // When just two countries are hidden, the bar names the hidden ones instead. Counts are
    // grouped by thousands with commas.
    const Case cases[] = {
        {Only({"DE", "FR", "JP"}), {1234, 50000},
         "Showing 3 countries: France, Germany, Japan (1,234 of 50,000 proxies). Click here to change the filter."},
        {Only({"DE"}), {1, 1000000},
         "Showing 1 country: Germany (1 of 1,000,000 proxies). Click here to change the filter."},
        {five, {7, 9},
         "Showing 5 countries: Brazil, France, Germany and 2 more (7 of 9 proxies). Click here to change the filter."},
        {allButTwo, {90, 100},
         "Showing all countries but 2: China, Russian Federation (90 of 100 proxies). Click here to change "
         "the filter."},
        {AllShown(), {12, 12}, "Showing all countries (12 of 12 proxies). Click here to change the filter."},
        {Only({}), {0, 12}, "Showing no country (0 of 12 proxies). Click here to change the filter."},
    };
    for (const Case& c : cases) EXPECT_EQ(CountryFilterText(c.flags, c.result), c.text);
    // Numbers below 1000 get no separator.
    EXPECT_EQ(GroupedNumber(0), "0");
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(1000), "1,000");
}
