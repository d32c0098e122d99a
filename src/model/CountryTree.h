#pragma once

#include <string>
#include <vector>

// The continents and countries of the filter dialog, and the check rules of
// its tree, without the dialog.

struct CountryEntry {
    int id = 0;
    std::string label;  // "Name (CC)", or "Unknown" / "Anonymous Country (A1)"
    // Later ids of the table with the same code ("O1" has two): listed once,
    // their flags follow this entry's check box.
    std::vector<int> sameCode;
};

struct ContinentEntry {
    std::string name;
    std::vector<CountryEntry> countries;  // sorted by label
};

// The eight continents in the dialog's order ("North America", "Europe",
// "Oceania", "Asia", "South America", "Africa", "Antarctica", "Other"), each
// with the countries the country database places there, each code once.
// Identifiers with any other continent code are not listed.
const std::vector<ContinentEntry>& CountryContinents();

// The name the filter bar uses for an identifier: the database's name,
// "Unknown" for 0.
std::string CountryFilterName(int id);

// The check states of the tree: the root "Show All Countries", the
// continents and their countries.  Countries start from the flags, the
// upper levels are derived: a continent is checked when all its countries
// are (one without countries is checked), the root when all continents are.
class CCountryCheckTree {
public:
    explicit CCountryCheckTree(const std::vector<int>& flags);

    const std::vector<ContinentEntry>& Continents() const { return continents_; }
    bool Root() const { return root_; }
    bool Continent(size_t c) const { return continentChecked_.at(c); }
    bool Country(size_t c, size_t k) const { return countryChecked_.at(c).at(k) != 0; }

    // A click on an item's check box: the item and everything under it take
    // the opposite of the item's state; the parent follows one level up when
    // all its other children already have that state.  A country click never
    // reaches the root.
    void ClickRoot();
    void ClickContinent(size_t c);
    void ClickCountry(size_t c, size_t k);

    // The flags with each listed country's flag set from its check box;
    // flags of identifiers the tree does not list keep their value.
    std::vector<int> Flags(std::vector<int> flags) const;

private:
    void SetContinent(size_t c, bool checked);

    const std::vector<ContinentEntry>& continents_;
    bool root_ = true;
    std::vector<bool> continentChecked_;
    std::vector<std::vector<char>> countryChecked_;
};
