/*
 * Filters the master list into the view by country flags and writes the filter bar's text.
 * ApplyCountryFilter rebuilds the view, the row indexes and the Working and Anonymous counts in
 * one pass; CountryFilterText walks the continent table to split countries into shown and hidden
 * and names the smaller side, with proxy counts grouped by thousands.
 */
#include "model/CountryFilter.h"

#include <algorithm>

#include "model/CountryTree.h"

namespace {
// The bar names this many countries and counts the rest.
constexpr size_t kNamesOnBar = 3;

std::string NameList(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string text;
    // Names are sorted first; five names give "A, B, C and 2 more".
    for (size_t i = 0; i < names.size() && i < kNamesOnBar; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > kNamesOnBar) text += " and " + std::to_string(names.size() - kNamesOnBar) + " more";
    return text;
}

std::string Countries(size_t n) { return std::to_string(n) + (n == 1 ? " country" : " countries"); }
}  // namespace

bool CountryShown(int country, const std::vector<int>& flags) {
    // Every negative country maps to identifier 0; an identifier past the end of flags is hidden.
    const size_t id = country < 0 ? 0 : static_cast<size_t>(country);
    return id < flags.size() && flags[id] != 0;
}

CountryFilterResult ApplyCountryFilter(CProxyList& list, const std::vector<int>& flags, const TestItems& items) {
    std::vector<CProxyRecord*>& view = list.view;
    const std::vector<CProxyRecord*>& master = list.master;
    // The view is emptied first, so records hidden before and shown now come back at their master
    // position.
    view.clear();
    int working = 0;
    int anonymous = 0;
    for (size_t i = 0; i < master.size(); ++i) {
        PrefetchAhead(master, i);
        CProxyRecord* record = master[i];
        if (!CountryShown(record->country, flags)) continue;
        record->index = static_cast<uint32_t>(view.size());
        record->index2 = static_cast<uint32_t>(i);
        view.push_back(record);
        if (record->Evaluate(items)) ++working;
        // Anonymity values 1 and 2 count as anonymous; any other value does not.
        if (record->anonymity == 1 || record->anonymity == 2) ++anonymous;
    }
    list.working = working;
    list.anonymous = anonymous;
    return {view.size(), master.size()};
}

std::string GroupedNumber(size_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit with a multiple of three digits after it: for 1234567,
        // before the 2 and before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string CountryFilterText(const std::vector<int>& flags, const CountryFilterResult& result) {
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    for (const ContinentEntry& continent : CountryContinents()) {
        for (const CountryEntry& country : continent.countries)
            (CountryShown(country.id, flags) ? shown : hidden).push_back(CountryFilterName(country.id));
    }
    std::string what;
    if (hidden.empty()) {
        what = "Showing all countries";
    } else if (shown.empty()) {
        what = "Showing no country";
    } else if (shown.size() <= hidden.size()) {
        what = "Showing " + Countries(shown.size()) + ": " + NameList(shown);
    } else {
        what = "Showing all countries but " + std::to_string(hidden.size()) + ": " + NameList(hidden);
    }
    return what + " (" + GroupedNumber(result.shown) + " of " + GroupedNumber(result.total) +
           " proxies). Click here to change the filter.";
}
