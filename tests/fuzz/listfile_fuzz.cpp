// Fuzz target of the list file loader: any bytes under the name "list.dat"
// (with no check file beside it) are read without a crash and without an
// allocation beyond what the bytes can hold, and what was read can be
// sorted and written again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/ListFileFormat.h"
#include "model/ListSorting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParsedListFile parsed = ParseListFile(data, size);
    if (parsed.outcome == ParsedListFile::Outcome::kComplete &&
        static_cast<int64_t>(parsed.records.size()) != std::max<int64_t>(parsed.header.recordCount, 0))
        std::abort();
    std::vector<CProxyRecord*> records;
    for (auto& record : parsed.records) records.push_back(record.get());
    for (int column = 0; column <= 5; ++column) SortRecordsByColumn(records, column, 256);
    std::string again;
    for (const CProxyRecord* record : records) {
        if (record->AddressText().size() > 21) std::abort();
        AppendListRecord(again, *record);
    }
    return 0;
}
