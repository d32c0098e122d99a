// Fuzz target of the list file loader: any bytes under the name "list.dat"
// (with no check file beside it) are read without a crash and without an
// allocation beyond what the bytes can hold; what was read can be sorted,
// and written and read again gives the same records of the same kinds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/ListFileFormat.h"
#include "model/ListSorting.h"

namespace {
std::string Encoded(const std::vector<std::unique_ptr<CProxyRecord>>& records) {
    std::string out;
    for (const auto& record : records) AppendListRecord(out, *record);
    return out;
}
std::string Kinds(const std::vector<std::unique_ptr<CProxyRecord>>& records) {
    std::string out;
    for (const auto& record : records) out.push_back(static_cast<char>(record->kind));
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParsedListFile parsed = ParseListFile(data, size);
    if (parsed.outcome == ParsedListFile::Outcome::kComplete &&
        static_cast<int64_t>(parsed.records.size()) != std::max<int64_t>(parsed.header.recordCount, 0))
        std::abort();

    // Written as the save writes it, the records read back the same.
    ListFileHeader header = parsed.header;
    header.recordCount = static_cast<int32_t>(parsed.records.size());
    std::string file;
    AppendListHeader(file, header);
    const std::string records = Encoded(parsed.records);
    file += records;
    AppendListKinds(file, Kinds(parsed.records));
    const ParsedListFile again = ParseListFile(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    if (again.outcome != ParsedListFile::Outcome::kComplete || again.skippedRecords != 0) std::abort();
    if (again.header.lastTestTime != header.lastTestTime || again.header.working != header.working ||
        again.header.anonymous != header.anonymous || again.header.switchCount != header.switchCount)
        std::abort();
    if (again.records.size() != parsed.records.size() || Encoded(again.records) != records) std::abort();
    if (Kinds(again.records) != Kinds(parsed.records)) std::abort();

    std::vector<CProxyRecord*> sorted;
    for (auto& record : parsed.records) sorted.push_back(record.get());
    for (int column = 0; column <= 5; ++column) SortRecordsByColumn(sorted, column, 256);
    for (const CProxyRecord* record : sorted)
        if (record->AddressText().size() > 21) std::abort();
    return 0;
}
