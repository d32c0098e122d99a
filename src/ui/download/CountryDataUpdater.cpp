#include "ui/download/CountryDataUpdater.h"

#include "download/CountryDataFetch.h"

CCountryDataUpdater::~CCountryDataUpdater() {
    Cancel();
    Join();
}

void CCountryDataUpdater::Join() {
    if (thread_.joinable()) thread_.join();
}

bool CCountryDataUpdater::Start(const CSettings& settings, SystemProxyLookup systemProxy, CountryDataFiles files,
                                DownloadProgress progress, Finished finished) {
    if (running_.exchange(true)) return false;
    Join();
    cancel_ = false;
    settings_ = settings;
    thread_ = std::thread([this, systemProxy = std::move(systemProxy), files = std::move(files),
                           progress = std::move(progress), finished = std::move(finished)] {
        const CountryDataFetcher fetch = SettingsCountryDataFetcher(settings_, systemProxy, progress, &cancel_);
        const CountryDataUpdateResult result = UpdateCountryData(settings_.CountryDataUrl, fetch, files);
        running_ = false;
        finished(result);
    });
    return true;
}
