#pragma once

#include <vector>

#include "model/ProxyRecord.h"

// Orders records by the sort key of a list column, smallest first.
//   Columns 0 (status), 3 (anonymity), 5 (country): stable counting sort.
//   Columns 1 (address), 2 (port), 4 (speed): quicksort, median of three.
// Returns false for the other columns, which leave the records as they are.
bool SortRecordsByColumn(std::vector<CProxyRecord*>& records, int column, int countryCount);

void CountingSortByColumn(std::vector<CProxyRecord*>& records, int column, int countryCount);
void QuickSortByColumn(std::vector<CProxyRecord*>& records, int column, int countryCount);
