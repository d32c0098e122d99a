/*
 * Merges a check's tested records into the saved list file by building a list model of its own
 * over an empty list, loading the file into it and saving it back. If the list file or the check
 * file is a symbolic link, the save stops before anything loads. Records match by address and
 * kind. A match takes the new results; an unmatched record is copied as address, port, kind and
 * results and appended, and is added to the lookup so later duplicates in tested merge into that
 * copy.
 */
#include "cli/CheckSave.h"

#include <sys/stat.h>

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
    // A record whose status is Active or Ready keeps it, so its switching role survives the merge;
    // any other status is replaced by the tested one.
    if (to.status != kStatusActive && to.status != kStatusReady) to.status = from.status;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    // lstat looks at the name itself rather than what it points to; a missing file is not a link.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

bool SaveToListFile(const std::vector<CProxyRecord*>& tested, const CSettings& settings,
                    const std::string& lastTested, CCheckHost& host) {
    CProxyList saved;
    CListModel store(saved, settings, host, host, ListModelPaths::Default(), {});
    // The window refuses to read a list file that is a link and keeps it
    // aside; a save from here leaves the user's arrangement as it is.
    const std::string path = store.ListFileStore().ListPath();
    for (const std::string& name : {path, store.ListFileStore().CheckPath()}) {
        if (!IsLink(name)) continue;
        host.ErrorLine("the list file " + name + " is a link to another file, which Vantor neither reads nor "
                       "replaces; the results are not saved");
        return false;
    }
    store.LoadListFile();
    // The same address of two kinds is two proxies.
    auto identity = [](const CProxyRecord& r) { return r.AddressText() + '/' + std::string(ProxyKindName(r.kind)); };
    std::unordered_map<std::string, CProxyRecord*> known;
    // If the loaded list holds one identity twice, emplace keeps the first, and only that one
    // takes the results.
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
    // An empty lastTested leaves the loaded list's last test time as it was.
    if (!lastTested.empty()) saved.lastTestTime = lastTested;
    store.ShowAllRefresh();
    if (store.ListFileStore().Save(saved)) return true;
    host.ErrorLine("cannot save the list file " + store.ListFileStore().ListPath());
    return false;
}
