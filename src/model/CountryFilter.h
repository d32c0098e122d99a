#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/ProxyList.h"
#include "settings/TestItems.h"

// The country filter: which records of the master list enter the view list
// under the country flags of `ConntryFilters` (index = country identifier,
// 1 shown, 0 hidden, a missing flag hidden), and the filter bar's words.

// Records never looked up (-2) or without a known country (-1) follow the
// flag of identifier 0, "Unknown".
bool CountryShown(int country, const std::vector<int>& flags);

struct CountryFilterResult {
    size_t shown = 0;
    size_t total = 0;
};

// Rebuilds the view list from the master list, in master order, with only
// the records whose country is shown.  `index` becomes the view row and
// `index2` the master position of each shown record; Working and Anonymous
// are counted over the new view list.  The active proxy and the switch list
// are left alone: hiding a proxy is not removing it.
CountryFilterResult ApplyCountryFilter(CProxyList& list, const std::vector<int>& flags, const TestItems& items);

// The filter bar while a filter is applied, e.g. "Showing 3 countries:
// France, Germany, Japan (1,234 of 50,000 proxies). Click here to change
// the filter."
std::string CountryFilterText(const std::vector<int>& flags, const CountryFilterResult& result);

// 1234567 as "1,234,567".
std::string GroupedNumber(size_t value);
