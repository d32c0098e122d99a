#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "download/WebFetch.h"
#include "model/CountryDataUpdate.h"
#include "model/ProxyRecord.h"
#include "settings/Settings.h"

// The window's "Update country data" off the window thread: one update at a
// time on a thread of its own, which a stop ends within about a second.
class CCountryDataUpdater {
public:
    // ids: after a replacement, the country of each record with the new data
    // (ids[i] for records[i]); otherwise empty.
    using Finished = std::function<void(const CountryDataUpdateResult& result, std::vector<int> ids)>;

    CCountryDataUpdater() = default;
    ~CCountryDataUpdater();
    CCountryDataUpdater(const CCountryDataUpdater&) = delete;
    CCountryDataUpdater& operator=(const CCountryDataUpdater&) = delete;

    // Starts the update from settings.CountryDataUrl through the connection
    // the settings describe, then looks records up with the new data; they
    // are only read, and must stay as they are until finished.  progress and
    // finished are called on the update's thread.  False when one is
    // already running.
    bool Start(const CSettings& settings, SystemProxyLookup systemProxy, CountryDataFiles files,
               std::vector<CProxyRecord*> records, DownloadProgress progress, Finished finished);
    bool Running() const { return running_.load(); }
    void Cancel() { cancel_ = true; }
    void Join();

private:
    CSettings settings_;  // the update's own copy
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
};
