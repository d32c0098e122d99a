/*
 * Reads a MaxMind DB through libmaxminddb and turns IPv4 addresses into ids of the country table.
 * Open maps the file and rejects it unless a tree walk finds a country and the loopback address
 * has none; lookups return 0 until Open succeeds. Each lookup also yields the end of the database
 * network holding the address. CountryIdsOf sorts its addresses and reuses one search for the
 * whole of such a network. Decoded entries are cached by their data offset in idByEntry_, which
 * Close clears because the offsets belong to one file.
 */
#include "model/MmdbCountries.h"

#include <arpa/inet.h>
#include <maxminddb.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "model/CountryTable.h"
#include "model/Ipv4Text.h"

namespace {
// A search of the tree for entries stops after this many nodes: enough to
// meet the countries of any real database, few enough to stay quick on a
// damaged one.
constexpr std::uint32_t kSearchNodeLimit = 200000;
// Host byte order, compared after Open via CountryIdOf.
constexpr std::uint32_t kLoopback = 0x7f000001;

// Tries "country_code" first, then "country" and "iso_code". Only a two-byte UTF-8 string counts;
// anything else gives empty text, which becomes id 0.
std::string CodeOf(MMDB_entry_s& entry) {
    MMDB_entry_data_s data{};
    if (MMDB_get_value(&entry, &data, "country_code", nullptr) != MMDB_SUCCESS || !data.has_data) {
        // Clears what the failed first lookup left before the second try.
        data = {};
        if (MMDB_get_value(&entry, &data, "country", "iso_code", nullptr) != MMDB_SUCCESS || !data.has_data)
            return {};
    }
    if (data.type != MMDB_DATA_TYPE_UTF8_STRING || data.data_size != 2) return {};
    return std::string(data.utf8_string, 2);
}
}  // namespace

struct CMmdbCountries::Handle {
    MMDB_s db{};
};

CMmdbCountries::CMmdbCountries() : handle_(std::make_unique<Handle>()) {}

CMmdbCountries::~CMmdbCountries() { Close(); }

// Closes first, so an earlier database and its cache are gone even if this open fails. open_ is
// set before the checks because CountryIdWithin returns 0 while it is false.
std::string CMmdbCountries::Open(const std::string& path) {
    Close();
    const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &handle_->db);
    if (status != MMDB_SUCCESS) return MMDB_strerror(status);
    open_ = true;
    if (!HoldsCountries()) {
        Close();
        return "it holds no countries";
    }
    if (CountryIdOf(kLoopback) != 0) {
        Close();
        return "it places 127.0.0.1 in a country";
    }
    return {};
}

void CMmdbCountries::Close() {
    if (open_) MMDB_close(&handle_->db);
    open_ = false;
    idByEntry_.clear();
}

// Copies the entry because MMDB_get_value takes a non-const pointer. A missing code is cached as
// 0, so each entry is decoded once, found or not.
int CMmdbCountries::CountryIdOfEntry(std::uint32_t offset, const void* entry) {
    auto known = idByEntry_.find(offset);
    if (known != idByEntry_.end()) return known->second;
    MMDB_entry_s copy = *static_cast<const MMDB_entry_s*>(entry);
    const std::string code = CodeOf(copy);
    const int id = code.empty() ? 0 : CountryIdByCode(code);
    idByEntry_.emplace(offset, id);
    return id;
}

int CMmdbCountries::CountryIdWithin(std::uint32_t address, std::uint32_t& networkEnd) {
    // Defaults to the address itself, so a failed lookup covers only that address.
    networkEnd = address;
    if (!open_) return 0;
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = htonl(address);
    int error = MMDB_SUCCESS;
    const MMDB_lookup_result_s result =
        MMDB_lookup_sockaddr(&handle_->db, reinterpret_cast<const sockaddr*>(&socketAddress), &error);
    if (error != MMDB_SUCCESS) return 0;
    // The prefix counts from the start of the tree: IPv4 sits below ::/96
    // in a database of both families.
    const int prefix = result.netmask - (handle_->db.metadata.ip_version == 6 ? 96 : 0);
    if (prefix >= 0 && prefix <= 32) {
        // 64-bit, so prefix 0 gives 2^32 without overflow.
        const std::uint64_t size = std::uint64_t(1) << (32 - prefix);
        networkEnd = static_cast<std::uint32_t>((address & ~(size - 1)) + size - 1);
    }
    // networkEnd is already set, so addresses in a network without a country share this 0 too.
    if (!result.found_entry) return 0;
    return CountryIdOfEntry(result.entry.offset, &result.entry);
}

int CMmdbCountries::CountryIdOf(std::uint32_t address) {
    std::uint32_t networkEnd = 0;
    return CountryIdWithin(address, networkEnd);
}

int CMmdbCountries::CountryIdOf(const char* ipv4) {
    std::uint32_t address = 0;
    if (!ParseIpv4(ipv4, address)) return -1;
    return CountryIdOf(address);
}

std::vector<int> CMmdbCountries::CountryIdsOf(const std::vector<std::uint32_t>& addresses) {
    // Address and position in one key, sorted by a radix sort of the
    // address bytes: linear, where a comparison sort of a million keys
    // costs more than the searches it saves.
    const std::size_t n = addresses.size();
    std::vector<std::uint64_t> keys(n), spare(n);
    // Address in the high half and position in the low half. Four stable byte passes over shifts
    // 32 to 56 sort by address only, keeping equal addresses in their original order.
    for (std::size_t i = 0; i < n; ++i) keys[i] = std::uint64_t(addresses[i]) << 32 | i;
    for (int shift = 32; shift < 64; shift += 8) {
        std::size_t start[257] = {};
        for (std::uint64_t k : keys) ++start[((k >> shift) & 0xff) + 1];
        for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
        for (std::uint64_t k : keys) spare[start[(k >> shift) & 0xff]++] = k;
        keys.swap(spare);
    }
    std::vector<int> ids(n, 0);
    bool known = false;
    std::uint32_t networkEnd = 0;
    int id = 0;
    for (std::uint64_t k : keys) {
        const std::uint32_t address = static_cast<std::uint32_t>(k >> 32);
        // Searches only past the last network's end. Addresses in one /24 that the database keeps
        // whole cost a single search.
        if (!known || address > networkEnd) {
            id = CountryIdWithin(address, networkEnd);
            known = true;
        }
        ids[static_cast<std::size_t>(k & 0xffffffffu)] = id;
    }
    return ids;
}

// A stack-based walk: a record below nodeCount is another node to read, and a data record is an
// entry to test. A read failure, or reaching kSearchNodeLimit without a country, gives false.
bool CMmdbCountries::HoldsCountries() {
    // A walk through the tree from its root, depth first, until an entry
    // with a known country turns up.
    const std::uint32_t nodeCount = handle_->db.metadata.node_count;
    std::vector<std::uint32_t> pending{0};
    std::uint32_t visited = 0;
    while (!pending.empty() && visited < kSearchNodeLimit) {
        const std::uint32_t node = pending.back();
        pending.pop_back();
        ++visited;
        MMDB_search_node_s read{};
        if (MMDB_read_node(&handle_->db, node, &read) != MMDB_SUCCESS) return false;
        const std::pair<std::uint8_t, std::uint64_t> records[] = {{read.right_record_type, read.right_record},
                                                                  {read.left_record_type, read.left_record}};
        const MMDB_entry_s entries[] = {read.right_record_entry, read.left_record_entry};
        for (int side = 0; side < 2; ++side) {
            if (records[side].first == MMDB_RECORD_TYPE_SEARCH_NODE && records[side].second < nodeCount) {
                pending.push_back(static_cast<std::uint32_t>(records[side].second));
            } else if (records[side].first == MMDB_RECORD_TYPE_DATA &&
                       CountryIdOfEntry(entries[side].offset, &entries[side]) > 0) {
                return true;
            }
        }
    }
    return false;
}

// 0 when no database is open.
std::int64_t CMmdbCountries::BuildEpoch() const {
    return open_ ? static_cast<std::int64_t>(handle_->db.metadata.build_epoch) : 0;
}

std::size_t CMmdbCountries::MappedBytes() const {
    return open_ ? static_cast<std::size_t>(handle_->db.file_size) : 0;
}
