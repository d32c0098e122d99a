/*
 * Wraps the country lookup: Open prefers the newest MMDB and falls back to the legacy GeoIP file
 * loaded into memory, records its choice in inUse_, and may ask the IP-echo service for the own
 * address, which goes to the sink. CountriesOf reads only the open database, and LookUpList wraps
 * it between Open and Close, writing the results into the records.
 */
#include "model/CountryDatabase.h"

#include <GeoIP.h>

#include <cstdio>
#include <cstdlib>

#include "model/CountryTable.h"
#include "model/Ipv4Text.h"
#include "model/ProxyList.h"
#include "platform/UserInterface.h"

namespace {
constexpr int kUnusable = -3;
constexpr int kIpEchoTimeoutSeconds = 15;

GeoIP* Handle(void* handle) { return static_cast<GeoIP*>(handle); }
}  // namespace

CCountryDatabase::CCountryDatabase(CountryDataFiles files, std::string ipEchoUrl, TextFetcher fetch)
    : files_(std::move(files)), ipEchoUrl_(std::move(ipEchoUrl)), fetch_(std::move(fetch)) {}

CCountryDatabase::~CCountryDatabase() { Close(); }

int CCountryDatabase::Open(OwnAddress own) {
    // Closing first makes a repeated Open release the earlier handles before new ones are made.
    Close();
    inUse_ = OpenNewestMmdb(files_, mmdb_);
    if (mmdb_.IsOpen()) {
        if (own == OwnAddress::kRefresh) RefreshOwnAddress();
        return 0;
    }
    handle_ = GeoIP_open(files_.legacy.c_str(), GEOIP_MEMORY_CACHE);
    if (!handle_) return kUnusable;
    // A database that places a loopback address in a country is not the
    // country edition, or is damaged.
    if (GeoIP_country_code_by_addr(Handle(handle_), "127.0.0.1") != nullptr) {
        std::fputs("Invalid Query test failed, got non NULL, expected NULL\n", stderr);
        return kUnusable;
    }
    GeoIP_set_charset(Handle(handle_), GEOIP_CHARSET_ISO_8859_1);
    char* info = GeoIP_database_info(Handle(handle_));
    inUse_ = {CountryDataInfo::Kind::kLegacy, files_.legacy, LegacyBuildDate(info)};
    std::free(info);
    if (own == OwnAddress::kRefresh) RefreshOwnAddress();
    return 0;
}

void CCountryDatabase::Close() {
    if (handle_) GeoIP_delete(Handle(handle_));
    handle_ = nullptr;
    mmdb_.Close();
}

void CCountryDatabase::RefreshOwnAddress() {
    std::string reply;
    if (fetch_ && !ipEchoUrl_.empty()) reply = fetch_(ipEchoUrl_, kIpEchoTimeoutSeconds);
    // The sink is told even when no reply came, so an earlier own address is replaced by an empty
    // one.
    if (ownAddressSink_) ownAddressSink_(OwnAddressFromEchoReply(reply));
}

std::string OwnAddressFromEchoReply(std::string_view reply) {
    return reply.find('.') != std::string_view::npos ? std::string(reply) : std::string();
}

std::vector<int> CCountryDatabase::CountriesOf(const std::vector<CProxyRecord*>& records) {
    std::vector<int> ids;
    if (mmdb_.IsOpen()) {
        std::vector<std::uint32_t> addresses(records.size());
        std::vector<char> valid(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            PrefetchAhead(records, i);
            valid[i] = ParseIpv4(records[i]->ip, addresses[i]);
        }
        ids = mmdb_.CountryIdsOf(addresses);
        for (size_t i = 0; i < ids.size(); ++i)
            if (!valid[i]) ids[i] = -1;
    } else if (handle_) {
        const int n = CountryIdCount();
        GeoIP* gi = Handle(handle_);
        ids.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            PrefetchAhead(records, i);
            const int id = GeoIP_id_by_addr(gi, records[i]->ip);
            // Identifiers outside the library's country table become -1.
            ids.push_back((id >= 0 && id < n) ? id : -1);
        }
    }
    return ids;
}

void CCountryDatabase::LookUpList(const std::vector<CProxyRecord*>& records, IUserInterface& ui, OwnAddress own) {
    if (Open(own) == kUnusable) ui.Message(kCountryDataCorruptText);
    if (HasHandle()) {
        const std::vector<int> ids = CountriesOf(records);
        for (size_t i = 0; i < records.size(); ++i) records[i]->country = ids[i];
    }
    Close();
}

void CCountryDatabase::SetIpEchoUrl(std::string url) { ipEchoUrl_ = std::move(url); }
