#include "model/ListFileFormat.h"

#include "model/PlaceNames.h"
#include "model/RecordPool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// The smallest record: four empty texts of one prefix byte each and nine
// 32-bit integers.
constexpr size_t kSmallestRecord = 40;

void AppendLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t LittleEndian(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

char* PutInt32(char* out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, 4);
    } else {
        for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return out + 4;
}

int32_t GetInt32(const uint8_t* p) {
    uint32_t v;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 4);
    } else {
        v = static_cast<uint32_t>(LittleEndian(p, 4));
    }
    return static_cast<int32_t>(v);
}

// A text shorter than 255 bytes: its one-byte prefix, then its bytes.
char* PutShortText(char* out, const char* text, size_t n) {
    *out++ = static_cast<char>(n);
    std::memcpy(out, text, n);
    return out + n;
}

// The coded fields in file order; those stored in a byte are marked.
template <class Record, class Visit>
void ForEachCode(Record& r, Visit visit) {
    visit(r.country);
    visit(r.latency);
    visit(r.anonymity);
    visit(r.https);
    visit(r.gateway);
    visit(r.email);
    visit(r.google);
    visit(r.status);
}

// Stores a value read from the file; false when the field cannot hold it.
template <class Field>
bool Keep(Field& field, int32_t value) {
    if (value < std::numeric_limits<Field>::min() || value > std::numeric_limits<Field>::max()) return false;
    field = static_cast<Field>(value);
    return true;
}

}  // namespace

void AppendListText(std::string& out, std::string_view text) {
    const uint64_t n = text.size();
    if (n < 0xFF) {
        AppendLittleEndian(out, n, 1);
    } else if (n < 0xFFFE) {
        AppendLittleEndian(out, 0xFF, 1);
        AppendLittleEndian(out, n, 2);
    } else if (n < 0xFFFFFFFFull) {
        AppendLittleEndian(out, 0xFF, 1);
        AppendLittleEndian(out, 0xFFFF, 2);
        AppendLittleEndian(out, n, 4);
    } else {
        AppendLittleEndian(out, 0xFF, 1);
        AppendLittleEndian(out, 0xFFFF, 2);
        AppendLittleEndian(out, 0xFFFFFFFFull, 4);
        AppendLittleEndian(out, n, 8);
    }
    out.append(text);
}

void AppendListInt32(std::string& out, int32_t value) {
    AppendLittleEndian(out, static_cast<uint32_t>(value), 4);
}

void AppendListHeader(std::string& out, const ListFileHeader& header) {
    AppendListText(out, kListMagic);
    AppendListInt32(out, kListVersion);
    AppendListText(out, header.lastTestTime);
    AppendListInt32(out, header.recordCount);
    AppendListInt32(out, header.working);
    AppendListInt32(out, header.anonymous);
    AppendListInt32(out, header.switchCount);
}

void AppendListRecord(std::string& out, const CProxyRecord& r) {
    const size_t start = out.size();
    out.resize(start + kPlainRecordBound);
    char* p = out.data() + start;
    p = PutShortText(p, r.ip, strnlen(r.ip, sizeof r.ip - 1));
    p = PutShortText(p, r.port, strnlen(r.port, sizeof r.port - 1));
    ForEachCode(r, [&p](auto value) { p = PutInt32(p, value); });
    if (r.place == 0) {
        *p++ = 0;
        *p++ = 0;
        p = PutInt32(p, r.distance);
        out.resize(static_cast<size_t>(p - out.data()));
        return;
    }
    out.resize(static_cast<size_t>(p - out.data()));
    AppendListText(out, r.Region());
    AppendListText(out, r.City());
    AppendListInt32(out, r.distance);
}

void AppendListKinds(std::string& out, std::string_view kinds) {
    if (kinds.find_first_not_of(static_cast<char>(ProxyKind::kHttp)) == std::string_view::npos) return;
    AppendListText(out, kListKindsMagic);
    AppendListText(out, kinds);
}

bool CListFileReader::ReadBytes(void* out, size_t n) {
    if (Remaining() < n) {
        p_ = end_;
        return false;
    }
    std::memcpy(out, p_, n);
    p_ += n;
    return true;
}

bool CListFileReader::ReadInt32(int32_t& value) {
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4)) return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(LittleEndian(bytes, 4)));
    return true;
}

// The length prefix in its four forms; n is a character count.
bool CListFileReader::ReadLength(uint64_t& n) {
    uint8_t b[8];
    if (!ReadBytes(b, 1)) return false;
    if (b[0] != 0xFF) {
        n = b[0];
        return true;
    }
    if (!ReadBytes(b, 2)) return false;
    n = LittleEndian(b, 2);
    if (n != 0xFFFF) return true;
    if (!ReadBytes(b, 4)) return false;
    n = LittleEndian(b, 4);
    if (n != 0xFFFFFFFFull) return true;
    if (!ReadBytes(b, 8)) return false;
    n = LittleEndian(b, 8);
    return true;
}

bool CListFileReader::ReadText(std::string& text) {
    text.clear();
    uint64_t n = 0;
    bool wide = false;
    // 0xFF 0xFEFF announces a UTF-16 text whose own length prefix follows.
    if (Remaining() >= 3 && p_[0] == 0xFF && p_[1] == 0xFE && p_[2] == 0xFF) {
        p_ += 3;
        wide = true;
    }
    if (!ReadLength(n)) return false;
    const uint64_t bytes = wide ? n * 2 : n;
    if ((wide && n > Remaining() / 2) || bytes > Remaining()) {
        p_ = end_;
        return false;
    }
    if (!wide) {
        text.assign(reinterpret_cast<const char*>(p_), static_cast<size_t>(n));
    } else {
        text.resize(static_cast<size_t>(n));
        for (size_t i = 0; i < n; ++i) {
            unsigned unit = p_[2 * i] | (p_[2 * i + 1] << 8);
            text[i] = unit < 0x100 ? static_cast<char>(unit) : '?';
        }
    }
    p_ += bytes;
    return true;
}

namespace {

// The common record, whose four texts have one-byte prefixes and whose
// region and city are empty, read straight from the bytes.  False, with
// nothing consumed, for any other record or one the bytes end in.
bool ReadPlainRecord(const uint8_t*& at, const uint8_t* end, CProxyRecord& r, bool& fits) {
    const uint8_t* p = at;
    const size_t left = static_cast<size_t>(end - p);
    if (left < 2) return false;
    const size_t ipLength = p[0];
    if (ipLength == 0xFF || left < 2 + ipLength) return false;
    const size_t portLength = p[1 + ipLength];
    constexpr size_t kAfterTexts = 8 * 4 + 1 + 1 + 4;
    if (portLength == 0xFF || left < 2 + ipLength + portLength + kAfterTexts) return false;
    const uint8_t* codes = p + 2 + ipLength + portLength;
    if (codes[32] != 0 || codes[33] != 0) return false;
    fits = ipLength < sizeof r.ip && portLength < sizeof r.port;
    if (fits) {
        std::memcpy(r.ip, p + 1, ipLength);
        std::memcpy(r.port, p + 2 + ipLength, portLength);
    }
    const uint8_t* q = codes;
    ForEachCode(r, [&](auto& field) {
        fits = Keep(field, GetInt32(q)) && fits;
        q += 4;
    });
    r.distance = GetInt32(codes + 34);
    at = codes + kAfterTexts;
    return true;
}

// Reads one record; false when the file ended inside it (fields read so far
// are kept).  fits is false when ip or port is longer than its field or a
// code does not fit its field.
bool ReadRecord(CListFileReader& reader, CProxyRecord& r, bool& addressRead, bool& fits) {
    std::string text;
    addressRead = false;
    fits = true;
    if (!reader.ReadText(text)) return false;
    if (text.size() > sizeof r.ip - 1) fits = false;
    r.SetIp(text);
    if (!reader.ReadText(text)) return false;
    if (text.size() > sizeof r.port - 1) fits = false;
    r.SetPort(text);
    addressRead = true;
    int32_t value = 0;
    bool whole = true;
    ForEachCode(r, [&](auto& field) {
        whole = whole && reader.ReadInt32(value);
        if (whole) fits = Keep(field, value) && fits;
    });
    if (!whole) return false;
    if (!reader.ReadText(text)) return false;
    r.SetRegion(text);
    if (!reader.ReadText(text)) return false;
    r.SetCity(text);
    if (!reader.ReadInt32(value)) return false;
    r.distance = value;
    return true;
}

// Reads the kinds part and gives each kept record its kind; skipped holds
// the places in the file of the records not kept, in order.  False when the
// bytes are no kinds part of recordCount records.
bool ReadKinds(CListFileReader& reader, size_t recordCount, const std::vector<size_t>& skipped,
               std::vector<std::unique_ptr<CProxyRecord>>& records) {
    std::string magic;
    std::string kinds;
    if (!reader.ReadText(magic) || magic != kListKindsMagic || !reader.ReadText(kinds) ||
        kinds.size() != recordCount || reader.Remaining() != 0)
        return false;
    for (char kind : kinds)
        if (static_cast<unsigned char>(kind) >= kProxyKindCount) return false;
    auto nextSkipped = skipped.begin();
    size_t kept = 0;
    for (size_t i = 0; i < kinds.size() && kept < records.size(); ++i) {
        if (nextSkipped != skipped.end() && *nextSkipped == i) {
            ++nextSkipped;
            continue;
        }
        records[kept++]->kind = static_cast<ProxyKind>(kinds[i]);
    }
    return true;
}

}  // namespace

ParsedListFile ParseListFile(const uint8_t* data, size_t size) {
    using Outcome = ParsedListFile::Outcome;
    ParsedListFile parsed;
    CListFileReader header(data, size);
    std::string magic;
    if (!header.ReadText(magic) || magic != kListMagic) {
        parsed.outcome = Outcome::kNotAList;
        return parsed;
    }
    int32_t version = 0;
    if (!header.ReadInt32(version)) {
        parsed.outcome = Outcome::kTruncatedHeader;
        return parsed;
    }
    if (version != kListVersion) {
        parsed.outcome = Outcome::kWrongVersion;
        return parsed;
    }
    ListFileHeader& h = parsed.header;
    if (!header.ReadText(h.lastTestTime) || !header.ReadInt32(h.recordCount) || !header.ReadInt32(h.working) ||
        !header.ReadInt32(h.anonymous) || !header.ReadInt32(h.switchCount)) {
        parsed.outcome = Outcome::kTruncatedHeader;
        return parsed;
    }
    const size_t count = h.recordCount > 0 ? static_cast<size_t>(h.recordCount) : 0;
    // A count larger than the bytes can hold is damage, not a reason to reserve.
    parsed.records.reserve(std::min(count, header.Remaining() / kSmallestRecord));
    record_pool::Batch slots(sizeof(CProxyRecord), parsed.records.capacity());
    const uint8_t* at = header.Position();
    const uint8_t* const end = data + size;
    std::vector<size_t> skipped;
    for (size_t i = 0; i < count; ++i) {
        auto record = std::make_unique<CProxyRecord>();
        bool addressRead = true;
        bool fits = true;
        bool whole = ReadPlainRecord(at, end, *record, fits);
        if (!whole) {
            CListFileReader reader(at, static_cast<size_t>(end - at));
            whole = ReadRecord(reader, *record, addressRead, fits);
            at = reader.Position();
        }
        if (!fits) {
            ++parsed.skippedRecords;
            skipped.push_back(i);
        } else if (addressRead) {
            parsed.records.push_back(std::move(record));
        }
        if (!whole) {
            // Every further record would meet the same end of file.
            parsed.outcome = Outcome::kDamagedRecords;
            return parsed;
        }
    }
    CListFileReader rest(at, static_cast<size_t>(end - at));
    if (rest.Remaining() > 0 && !ReadKinds(rest, count, skipped, parsed.records)) {
        for (auto& record : parsed.records) record->kind = ProxyKind::kHttp;
        parsed.outcome = Outcome::kDamagedRecords;
    }
    if (parsed.skippedRecords > 0) parsed.outcome = Outcome::kDamagedRecords;
    return parsed;
}
