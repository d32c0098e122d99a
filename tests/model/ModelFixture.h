#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doubles/RecordingUi.h"
#include "model/ListModel.h"
#include "settings/Settings.h"
#include "support/TempDir.h"

// The window's side of the list operations, recorded.
class RecordingListHost : public IListHost {
public:
    bool IsBusy() const override { return busy; }
    void RedrawList() override { ++redraws; }
    void ListChanged() override {
        ++listChecks;
        if (onListChanged) onListChanged();
    }
    void SetFilterText(std::string_view text) override { filterText = text; }
    void PostTestAll() override { ++testAllPosts; }
    void SetActiveProxy(CProxyRecord* record) override { active = record; }
    std::optional<ProxyKind> ChooseBareKind(int bareCount, ProxyKind remembered) override {
        bareOffers.push_back({bareCount, remembered});
        return bareAnswer;
    }

    bool busy = false;
    int redraws = 0;
    int listChecks = 0;
    int testAllPosts = 0;
    std::string filterText;
    CProxyRecord* active = nullptr;
    // Each question for the kind of bare addresses (their number, the kind
    // offered first), answered with bareAnswer (nullopt: cancelled).
    std::vector<std::pair<int, ProxyKind>> bareOffers;
    std::optional<ProxyKind> bareAnswer = ProxyKind::kHttp;
    // What the window's list-changed check would do to the list, if a test sets it.
    std::function<void()> onListChanged;
};

// The build folder holds ip2country.dat and DangerousIP.dat.
inline std::string BuildFolder() {
    const char* dir = std::getenv("VANTOR_BUILD_DIR");
    return dir ? dir : ".";
}

// A list model over files in a fresh folder; the country database is the
// build's legacy copy unless a test names other files.
struct ModelFixture {
    explicit ModelFixture(std::string legacyDatabase = BuildFolder() + "/ip2country.dat", TextFetcher fetch = {})
        : ModelFixture(CountryDataFiles{"", "", std::move(legacyDatabase)}, std::move(fetch)) {}
    explicit ModelFixture(CountryDataFiles countryData, TextFetcher fetch = {})
        : model(list, settings, ui, host,
                ListModelPaths{folder.File("list.dat"), std::move(countryData), folder.File("DangerousIP.dat")},
                std::move(fetch)) {}

    CProxyRecord* Add(const std::string& ip, const std::string& port, int status = kStatusUnknown) {
        auto record = std::make_unique<CProxyRecord>();
        record->SetIp(ip);
        record->SetPort(port);
        record->status = status;
        return list.Append(std::move(record));
    }
    // One record per address, none looked up yet; then the list's lookup.
    // The records in the addresses' order.
    std::vector<CProxyRecord*> AddAndLookUp(const std::vector<const char*>& addresses) {
        std::vector<CProxyRecord*> records;
        for (const char* ip : addresses) {
            records.push_back(Add(ip, "80"));
            records.back()->country = -2;
        }
        model.LookUpCountries();
        return records;
    }
    std::vector<std::string> Addresses() const {
        std::vector<std::string> out;
        for (const CProxyRecord* r : list.master) out.push_back(r->AddressText());
        return out;
    }

    TempDir folder{"vantor-model"};
    CSettings settings;
    RecordingUi ui;
    RecordingListHost host;
    CProxyList list;
    CListModel model;
};
