/*
 * Builds the filter dialog's continent-and-country list from the country table once, and keeps the
 * check states of its tree. MakeContinents puts each table identifier under the continent its code
 * names and folds identifiers that share a two-letter code into the first one seen.
 * CountryContinents caches that list for the program's life. CCountryCheckTree keeps a reference
 * to the cached list, plus check states indexed by continent and by position within it. Those
 * states are seeded from a flags vector, and Flags writes them back into one.
 */
#include "model/CountryTree.h"

#include <algorithm>

#include "model/CountryTable.h"

namespace {
constexpr int kAnonymousProxyId = 244;

struct ContinentName {
    const char* code;
    const char* name;
};
// In the order the dialog lists them.
constexpr ContinentName kContinents[] = {
    {"NA", "North America"}, {"EU", "Europe"}, {"OC", "Oceania"},     {"AS", "Asia"},
    {"SA", "South America"}, {"AF", "Africa"}, {"AN", "Antarctica"}, {"--", "Other"},
};

std::string TreeLabel(int id) {
    if (id == 0) return "Unknown";
    if (id == kAnonymousProxyId) return "Anonymous Country (A1)";
    return CountryLibraryName(id) + " (" + CountryCodeText(id) + ")";
}

std::vector<ContinentEntry> MakeContinents() {
    std::vector<ContinentEntry> continents;
    for (const ContinentName& c : kContinents) continents.push_back({c.name, {}});
    // Ids rise from 0, so the lowest id of a code becomes the listed entry and later ones go into
    // its sameCode; an id whose continent code is not in kContinents matches no c and is left out.
    for (int id = 0; id < CountryIdCount(); ++id) {
        const std::string code = CountryContinent(id);
        for (size_t c = 0; c < std::size(kContinents); ++c) {
            if (code != kContinents[c].code) continue;
            std::vector<CountryEntry>& countries = continents[c].countries;
            const auto listed = std::find_if(countries.begin(), countries.end(), [id](const CountryEntry& e) {
                return CountryCodeText(e.id) == CountryCodeText(id);
            });
            if (listed != countries.end()) listed->sameCode.push_back(id);
            else countries.push_back({id, TreeLabel(id), {}});
        }
    }
    for (ContinentEntry& continent : continents) {
        // Stable, so entries with equal labels keep their id order.
        std::stable_sort(continent.countries.begin(), continent.countries.end(),
                  [](const CountryEntry& a, const CountryEntry& b) { return a.label < b.label; });
    }
    return continents;
}
}  // namespace

const std::vector<ContinentEntry>& CountryContinents() {
    // Built on the first call only; every later call and every tree share this vector, which lets
    // continents_ be a reference.
    static const std::vector<ContinentEntry> continents = MakeContinents();
    return continents;
}

std::string CountryFilterName(int id) { return id == 0 ? "Unknown" : CountryLibraryName(id); }

CCountryCheckTree::CCountryCheckTree(const std::vector<int>& flags) : continents_(CountryContinents()) {
    for (const ContinentEntry& continent : continents_) {
        std::vector<char> checked;
        bool all = true;
        for (const CountryEntry& country : continent.countries) {
            // An id at or past the end of flags counts as unchecked; a continent with no countries
            // keeps all true and starts checked.
            const bool on = static_cast<size_t>(country.id) < flags.size() && flags[country.id] != 0;
            checked.push_back(on ? 1 : 0);
            all = all && on;
        }
        countryChecked_.push_back(std::move(checked));
        continentChecked_.push_back(all);
        // root_ starts true, so it stays true only when every continent is checked.
        root_ = root_ && all;
    }
}

void CCountryCheckTree::SetContinent(size_t c, bool checked) {
    // at() throws for a bad c before the fill reaches countryChecked_[c].
    continentChecked_.at(c) = checked;
    std::fill(countryChecked_[c].begin(), countryChecked_[c].end(), checked ? 1 : 0);
}

void CCountryCheckTree::ClickRoot() {
    root_ = !root_;
    for (size_t c = 0; c < continents_.size(); ++c) SetContinent(c, root_);
}

void CCountryCheckTree::ClickContinent(size_t c) {
    // Example: if only Europe is unchecked, clicking it checks it and the root too; unchecking
    // Europe in an all-checked tree leaves the root checked, since the others hold true, not
    // false.
    const bool checked = !continentChecked_.at(c);
    SetContinent(c, checked);
    bool othersAgree = true;
    for (size_t other = 0; other < continentChecked_.size(); ++other)
        othersAgree = othersAgree && (other == c || continentChecked_[other] == checked);
    if (othersAgree) root_ = checked;
}

void CCountryCheckTree::ClickCountry(size_t c, size_t k) {
    std::vector<char>& countries = countryChecked_.at(c);
    // Only the continent follows; the root keeps its state whatever the continent becomes.
    const char checked = countries.at(k) ? 0 : 1;
    countries[k] = checked;
    bool othersAgree = true;
    for (size_t other = 0; other < countries.size(); ++other)
        othersAgree = othersAgree && (other == k || countries[other] == checked);
    if (othersAgree) continentChecked_[c] = checked != 0;
}

std::vector<int> CCountryCheckTree::Flags(std::vector<int> flags) const {
    for (size_t c = 0; c < continents_.size(); ++c) {
        for (size_t k = 0; k < continents_[c].countries.size(); ++k) {
            const CountryEntry& entry = continents_[c].countries[k];
            // The entry's check box sets its own id and every id folded into it.
            std::vector<int> ids = entry.sameCode;
            ids.push_back(entry.id);
            for (int id : ids) {
                // Ids past the end grow flags with zeros, so the result can be longer than the
                // input.
                if (static_cast<size_t>(id) >= flags.size()) flags.resize(static_cast<size_t>(id) + 1, 0);
                flags[static_cast<size_t>(id)] = countryChecked_[c][k] ? 1 : 0;
            }
        }
    }
    return flags;
}
