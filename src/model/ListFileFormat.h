#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/ProxyRecord.h"

// The byte layout of the list file "list.dat": a length-prefixed magic text,
// the format version, the end time of the last test run, the record count,
// the three counters of the window and the records.  Integers are 32-bit
// little-endian; texts carry a length prefix of 1, 3, 7 or 15 bytes.
//
// A list holding a proxy of another kind than HTTP ends in a kinds part:
// the text "VNT Proxy Kinds", then a text of one byte per record in record
// order (the ProxyKind value).  A list of HTTP proxies only has no such part
// and is byte for byte what Vantor wrote before proxies had kinds.  A reader
// that knows no kinds takes the part for damage after the last record: it
// still reads every record (as HTTP) and keeps the file aside untouched.

inline constexpr std::string_view kListMagic = "VNT Proxy List";
inline constexpr int32_t kListVersion = 101;

struct ListFileHeader {
    std::string lastTestTime;
    int32_t recordCount = 0;
    int32_t working = 0;
    int32_t anonymous = 0;
    int32_t switchCount = 0;
};

// Appends the encoded forms to out.
void AppendListText(std::string& out, std::string_view text);
void AppendListInt32(std::string& out, int32_t value);
void AppendListHeader(std::string& out, const ListFileHeader& header);
void AppendListRecord(std::string& out, const CProxyRecord& record);
// The most bytes AppendListRecord adds for a record without region and city.
inline constexpr size_t kPlainRecordBound = 1 + 15 + 1 + 5 + 8 * 4 + 1 + 1 + 4;
// kinds: one byte per record; appends the kinds part unless every byte is HTTP.
void AppendListKinds(std::string& out, std::string_view kinds);
inline constexpr std::string_view kListKindsMagic = "VNT Proxy Kinds";

// What reading a list file gave.  Reading never trusts a length or a count
// beyond the bytes that are there, so a damaged file cannot make it allocate
// without bound.
struct ParsedListFile {
    enum class Outcome {
        kComplete,         // every record read, nothing left over
        kNotAList,         // wrong or unreadable magic text
        kWrongVersion,     // a version other than 101
        kTruncatedHeader,  // the file ends inside the header
        kDamagedRecords,   // the file ends inside the records, a record does not fit its fields, or bytes
                           // after them are no kinds part of this list
    };
    Outcome outcome = Outcome::kComplete;
    ListFileHeader header;
    std::vector<std::unique_ptr<CProxyRecord>> records;
    int skippedRecords = 0;  // records whose ip, port or a code is larger than its field holds
};

ParsedListFile ParseListFile(const uint8_t* data, size_t size);

// Reads length-prefixed texts and integers from memory.  A read past the end
// fails and leaves the reader at the end.
class CListFileReader {
public:
    CListFileReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    bool ReadInt32(int32_t& value);
    // Single-byte texts as they are; UTF-16 texts converted to Latin-1, with
    // "?" for characters outside it.
    bool ReadText(std::string& text);
    size_t Remaining() const { return static_cast<size_t>(end_ - p_); }
    const uint8_t* Position() const { return p_; }

private:
    bool ReadBytes(void* out, size_t n);
    bool ReadLength(uint64_t& n);

    const uint8_t* p_;
    const uint8_t* end_;
};
