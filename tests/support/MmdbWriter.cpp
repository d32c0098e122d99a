/*
 * Builds a small MMDB database image in memory. Add walks a binary trie over the prefix bits, one
 * node per bit from the most significant, and stores a data index in the record at the prefix's
 * last bit. Bytes then lays out every node as two 32-bit big-endian records, then a 16-byte zero
 * separator, then one map per distinct code, then the metadata map. DataIndex keeps one data entry
 * per code, however many networks point at it. Control writes the type-and-size prefix that every
 * data and metadata field starts with.
 */
#include "support/MmdbWriter.h"

#include <arpa/inet.h>

#include <stdexcept>

#include "support/TempDir.h"

namespace {

// These are the format's type numbers. Those above 7 are written as an extra byte after the
// control byte.
enum Type : int { kUtf8 = 2, kUint16 = 5, kUint32 = 6, kMap = 7, kUint64 = 9, kArray = 11 };

// The control byte(s) of a field: the type in the top three bits (types
// above 7 as an extra byte), then the size, longer sizes in bytes after it.
void Control(std::string& out, int type, std::size_t size) {
    const int first = type <= 7 ? type << 5 : 0;
    std::string sizeBytes;
    int sizeBits;
    // Sizes below 29 fit in the low five bits. Larger sizes use the codes 29, 30 and 31 with one,
    // two or three extra bytes. For example, 100 gives 29 and then the byte 71, and 300 gives 30
    // and then the bytes 0 and 15 (300 - 285).
    if (size < 29) {
        sizeBits = static_cast<int>(size);
    } else if (size < 285) {
        sizeBits = 29;
        sizeBytes.push_back(static_cast<char>(size - 29));
    } else if (size < 65821) {
        sizeBits = 30;
        const std::size_t rest = size - 285;
        sizeBytes.push_back(static_cast<char>(rest >> 8));
        sizeBytes.push_back(static_cast<char>(rest & 0xff));
    } else {
        sizeBits = 31;
        const std::size_t rest = size - 65821;
        for (int shift = 16; shift >= 0; shift -= 8) sizeBytes.push_back(static_cast<char>((rest >> shift) & 0xff));
    }
    out.push_back(static_cast<char>(first | sizeBits));
    if (type > 7) out.push_back(static_cast<char>(type - 7));
    out += sizeBytes;
}

void Text(std::string& out, const std::string& text) {
    Control(out, kUtf8, text.size());
    out += text;
}

void Unsigned(std::string& out, int type, std::uint64_t value) {
    std::string bytes;
    // Writes the fewest big-endian bytes that hold the value. For example, 32 becomes the single
    // byte 0x20 with size 1. Zero gives no bytes and size 0.
    for (; value != 0; value >>= 8) bytes.insert(bytes.begin(), static_cast<char>(value & 0xff));
    Control(out, type, bytes.size());
    out += bytes;
}

void Big32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

}  // namespace

MmdbWriter::MmdbWriter(Layout layout, std::uint64_t buildEpoch) : layout_(layout), buildEpoch_(buildEpoch) {}

// Searches linearly for the code and appends it if it is new. The returned index is the code's
// position in codes_, which Bytes relies on when it turns indexes into data offsets.
int MmdbWriter::DataIndex(const std::string& code) {
    for (std::size_t i = 0; i < codes_.size(); ++i)
        if (codes_[i] == code) return static_cast<int>(i);
    codes_.push_back(code);
    return static_cast<int>(codes_.size() - 1);
}

void MmdbWriter::Add(const std::string& network, const std::string& code) {
    const std::size_t slash = network.find('/');
    in_addr parsed{};
    if (slash == std::string::npos || inet_pton(AF_INET, network.substr(0, slash).c_str(), &parsed) != 1)
        throw std::invalid_argument("not a network: " + network);
    // The address is turned into host order for the bit walk. std::stoi throws on a prefix that is
    // not a number.
    Add(ntohl(parsed.s_addr), std::stoi(network.substr(slash + 1)), code);
}

void MmdbWriter::Add(std::uint32_t address, int prefixLength, const std::string& code) {
    if (prefixLength < 1 || prefixLength > 32) throw std::invalid_argument("prefix length out of range");
    const std::int64_t data = DataIndex(code);
    std::size_t node = 0;
    for (int depth = 0; depth < prefixLength; ++depth) {
        // Depth 0 reads bit 31, so the trie follows the address from its most significant bit.
        const int bit = (address >> (31 - depth)) & 1;
        std::int64_t& record = nodes_[node].record[bit];
        if (depth == prefixLength - 1) {
            record = data;
            return;
        }
        // A data or empty record on the path is split into a new node. Both children of that node
        // start with the old record.
        if (!IsNode(record)) {
            // A wider network already here keeps the rest of its range.
            const std::int64_t inherited = record;
            nodes_.push_back(Node{{inherited, inherited}});
            // This indexes nodes_ again instead of writing through record, because the push_back
            // above may have moved the vector and left that reference dangling.
            nodes_[node].record[bit] = kNode | static_cast<std::int64_t>(nodes_.size() - 1);
        }
        // Clearing kNode leaves the child's index in nodes_.
        node = static_cast<std::size_t>(nodes_[node].record[bit] & ~kNode);
    }
}

std::string MmdbWriter::Bytes() const {
    const std::uint32_t nodeCount = static_cast<std::uint32_t>(nodes_.size());
    std::string data;
    std::vector<std::uint32_t> offsets;
    for (const std::string& code : codes_) {
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        Control(data, kMap, 1);
        switch (layout_) {
        case Layout::kCountryCode: Text(data, "country_code"); Text(data, code); break;
        case Layout::kCountryIsoCode:
            Text(data, "country");
            Control(data, kMap, 1);
            Text(data, "iso_code");
            Text(data, code);
            break;
        case Layout::kNoCountry: Text(data, "name"); Text(data, code); break;
        }
    }
    std::string out;
    for (const Node& node : nodes_) {
        for (std::int64_t record : node.record) {
            // A value equal to the node count is the format's "no data" record. Data records point
            // past the tree: with 3 nodes and an entry at offset 10, the value is 3 + 16 + 10 =
            // 29.
            std::uint32_t value = nodeCount;  // empty
            if (IsNode(record)) value = static_cast<std::uint32_t>(record & ~kNode);
            else if (record >= 0) value = nodeCount + 16 + offsets[static_cast<std::size_t>(record)];
            Big32(out, value);
        }
    }
    // These 16 zero bytes separate the tree from the data section. They are why the pointer above
    // adds 16.
    out.append(16, '\0');
    out += data;
    // This marker starts the metadata section, and the metadata map follows it directly.
    out += "\xAB\xCD\xEFMaxMind.com";
    // Nine is the number of key and value pairs written below. Adding or removing a key means
    // changing this count.
    Control(out, kMap, 9);
    Text(out, "node_count");
    Unsigned(out, kUint32, nodeCount);
    Text(out, "record_size");
    // This must match the 32-bit records that Big32 writes for each node.
    Unsigned(out, kUint16, 32);
    Text(out, "ip_version");
    Unsigned(out, kUint16, 4);
    Text(out, "database_type");
    Text(out, "vantor-test-country");
    Text(out, "languages");
    Control(out, kArray, 0);
    Text(out, "binary_format_major_version");
    Unsigned(out, kUint16, 2);
    Text(out, "binary_format_minor_version");
    Unsigned(out, kUint16, 0);
    Text(out, "build_epoch");
    Unsigned(out, kUint64, buildEpoch_);
    Text(out, "description");
    Control(out, kMap, 0);
    return out;
}

// Serialises the whole image and writes it in one call. False comes from WriteWholeFile.
bool MmdbWriter::WriteTo(const std::string& path) const { return WriteWholeFile(path, Bytes()); }
