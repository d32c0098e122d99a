#include "model/ListFileFormat.h"

#include <algorithm>
#include <cstring>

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
    AppendListText(out, r.ip);
    AppendListText(out, r.port);
    for (int value : {r.country, r.latency, r.anonymity, r.https, r.gateway, r.email, r.google, r.status})
        AppendListInt32(out, value);
    AppendListText(out, r.region ? std::string_view(r.region.get()) : std::string_view());
    AppendListText(out, r.city ? std::string_view(r.city.get()) : std::string_view());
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

// Reads one record; false when the file ended inside it (fields read so far
// are kept).  fits is false when ip or port is longer than its field.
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
    for (int* field : {&r.country, &r.latency, &r.anonymity, &r.https, &r.gateway, &r.email, &r.google, &r.status}) {
        if (!reader.ReadInt32(value)) return false;
        *field = value;
    }
    if (!reader.ReadText(text)) return false;
    r.SetRegion(text);
    if (!reader.ReadText(text)) return false;
    r.SetCity(text);
    if (!reader.ReadInt32(value)) return false;
    r.distance = value;
    return true;
}

// Reads the kinds part and gives each kept record its kind; positions holds
// the place in the file of each kept record.  False when the bytes are no
// kinds part of recordCount records.
bool ReadKinds(CListFileReader& reader, size_t recordCount, const std::vector<size_t>& positions,
               std::vector<std::unique_ptr<CProxyRecord>>& records) {
    std::string magic;
    std::string kinds;
    if (!reader.ReadText(magic) || magic != kListKindsMagic || !reader.ReadText(kinds) ||
        kinds.size() != recordCount || reader.Remaining() != 0)
        return false;
    for (char kind : kinds)
        if (static_cast<unsigned char>(kind) >= kProxyKindCount) return false;
    for (size_t i = 0; i < records.size(); ++i) records[i]->kind = static_cast<ProxyKind>(kinds[positions[i]]);
    return true;
}

}  // namespace

ParsedListFile ParseListFile(const uint8_t* data, size_t size) {
    using Outcome = ParsedListFile::Outcome;
    ParsedListFile parsed;
    CListFileReader reader(data, size);
    std::string magic;
    if (!reader.ReadText(magic) || magic != kListMagic) {
        parsed.outcome = Outcome::kNotAList;
        return parsed;
    }
    int32_t version = 0;
    if (!reader.ReadInt32(version)) {
        parsed.outcome = Outcome::kTruncatedHeader;
        return parsed;
    }
    if (version != kListVersion) {
        parsed.outcome = Outcome::kWrongVersion;
        return parsed;
    }
    ListFileHeader& h = parsed.header;
    if (!reader.ReadText(h.lastTestTime) || !reader.ReadInt32(h.recordCount) || !reader.ReadInt32(h.working) ||
        !reader.ReadInt32(h.anonymous) || !reader.ReadInt32(h.switchCount)) {
        parsed.outcome = Outcome::kTruncatedHeader;
        return parsed;
    }
    const size_t count = h.recordCount > 0 ? static_cast<size_t>(h.recordCount) : 0;
    // A count larger than the bytes can hold is damage, not a reason to reserve.
    parsed.records.reserve(std::min(count, reader.Remaining() / kSmallestRecord));
    std::vector<size_t> positions;
    for (size_t i = 0; i < count; ++i) {
        auto record = std::make_unique<CProxyRecord>();
        bool addressRead = false;
        bool fits = true;
        const bool whole = ReadRecord(reader, *record, addressRead, fits);
        if (!fits) {
            ++parsed.skippedRecords;
        } else if (addressRead) {
            parsed.records.push_back(std::move(record));
            positions.push_back(i);
        }
        if (!whole) {
            // Every further record would meet the same end of file.
            parsed.outcome = Outcome::kDamagedRecords;
            return parsed;
        }
    }
    if (reader.Remaining() > 0 && !ReadKinds(reader, count, positions, parsed.records)) {
        for (auto& record : parsed.records) record->kind = ProxyKind::kHttp;
        parsed.outcome = Outcome::kDamagedRecords;
    }
    if (parsed.skippedRecords > 0) parsed.outcome = Outcome::kDamagedRecords;
    return parsed;
}
