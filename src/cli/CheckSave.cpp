#include "cli/CheckSave.h"

#include <memory>
#include <unordered_map>

#include "cli/CheckHost.h"
#include "model/ListModel.h"

namespace {

void TakeResults(CProxyRecord& to, const CProxyRecord& from) {
    to.country = from.country;
    to.latency = from.latency;
    to.anonymity = from.anonymity;
    to.https = from.https;
    to.email = from.email;
    to.google = from.google;
    to.gateway = from.gateway;
    if (to.status != kStatusActive && to.status != kStatusReady) to.status = from.status;
}

}  // namespace

bool SaveToListFile(const std::vector<CProxyRecord*>& tested, const CSettings& settings,
                    const std::string& lastTested, CCheckHost& host) {
    CProxyList saved;
    CListModel store(saved, settings, host, host, ListModelPaths::Default(), {});
    store.LoadListFile();
    // The same address of two kinds is two proxies.
    auto identity = [](const CProxyRecord& r) { return r.AddressText() + '/' + std::string(ProxyKindName(r.kind)); };
    std::unordered_map<std::string, CProxyRecord*> known;
    for (CProxyRecord* r : saved.master) known.emplace(identity(*r), r);
    for (const CProxyRecord* r : tested) {
        auto it = known.find(identity(*r));
        if (it != known.end()) {
            TakeResults(*it->second, *r);
            continue;
        }
        auto copy = std::make_unique<CProxyRecord>();
        copy->SetIp(r->ip);
        copy->SetPort(r->port);
        copy->kind = r->kind;
        TakeResults(*copy, *r);
        std::string key = identity(*copy);
        known.emplace(std::move(key), saved.Append(std::move(copy)));
    }
    if (!lastTested.empty()) saved.lastTestTime = lastTested;
    store.ShowAllRefresh();
    if (store.ListFileStore().Save(saved)) return true;
    host.ErrorLine("cannot save the list file " + store.ListFileStore().ListPath());
    return false;
}
