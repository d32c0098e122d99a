#include "model/CountryDatabase.h"

#include <GeoIP.h>

#include <cstdio>

#include "model/CountryTable.h"
#include "model/ProxyList.h"
#include "platform/UserInterface.h"

namespace {
constexpr int kUnusable = -3;
constexpr int kIpEchoTimeoutSeconds = 15;

GeoIP* Handle(void* handle) { return static_cast<GeoIP*>(handle); }
}  // namespace

CCountryDatabase::CCountryDatabase(std::string databasePath, std::string ipEchoUrl, TextFetcher fetch)
    : path_(std::move(databasePath)), ipEchoUrl_(std::move(ipEchoUrl)), fetch_(std::move(fetch)) {}

CCountryDatabase::~CCountryDatabase() { Close(); }

int CCountryDatabase::Open() {
    Close();
    handle_ = GeoIP_open(path_.c_str(), GEOIP_MEMORY_CACHE);
    if (!handle_) return kUnusable;
    // A database that places a loopback address in a country is not the
    // country edition, or is damaged.
    if (GeoIP_country_code_by_addr(Handle(handle_), "127.0.0.1") != nullptr) {
        std::fputs("Invalid Query test failed, got non NULL, expected NULL\n", stderr);
        return kUnusable;
    }
    GeoIP_set_charset(Handle(handle_), GEOIP_CHARSET_ISO_8859_1);
    RefreshOwnAddress();
    return 0;
}

void CCountryDatabase::Close() {
    if (handle_) GeoIP_delete(Handle(handle_));
    handle_ = nullptr;
}

void CCountryDatabase::RefreshOwnAddress() {
    std::string reply;
    if (fetch_ && !ipEchoUrl_.empty()) reply = fetch_(ipEchoUrl_, kIpEchoTimeoutSeconds);
    if (ownAddressSink_) ownAddressSink_(OwnAddressFromEchoReply(reply));
}

std::string OwnAddressFromEchoReply(std::string_view reply) {
    return reply.find('.') != std::string_view::npos ? std::string(reply) : std::string();
}

void CCountryDatabase::LookUpList(const std::vector<CProxyRecord*>& records, IUserInterface& ui) {
    if (Open() == kUnusable) ui.Message("Your ip2country.dat is corrupted. VNT cannot detect the country of proxies.");
    if (handle_) {
        const int n = CountryIdCount();
        GeoIP* gi = Handle(handle_);
        for (size_t i = 0; i < records.size(); ++i) {
            PrefetchAhead(records, i);
            CProxyRecord* record = records[i];
            int id = GeoIP_id_by_addr(gi, record->ip);
            record->country = (id >= 0 && id < n) ? id : -1;
        }
    }
    Close();
}

void CCountryDatabase::SetIpEchoUrl(std::string url) { ipEchoUrl_ = std::move(url); }
