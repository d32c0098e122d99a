/*
 * Runs the country data update on one worker thread. Start copies the settings and moves the
 * callbacks into that thread, which fetches, replaces the files and then looks up the records. The
 * destructor cancels and joins the thread.
 */
#include "ui/download/CountryDataUpdater.h"

#include "download/CountryDataFetch.h"
#include "model/CountryDatabase.h"

CCountryDataUpdater::~CCountryDataUpdater() {
    Cancel();
    Join();
}

void CCountryDataUpdater::Join() {
    if (thread_.joinable()) thread_.join();
}

bool CCountryDataUpdater::Start(const CSettings& settings, SystemProxyLookup systemProxy, CountryDataFiles files,
                                std::vector<CProxyRecord*> records, DownloadProgress progress, Finished finished) {
    // exchange sets running_ and returns its old value, so a second Start during a run returns
    // false.
    if (running_.exchange(true)) return false;
    // Joins the thread of a finished run before thread_ is reassigned, since assigning over a
    // joinable std::thread terminates the program.
    Join();
    cancel_ = false;
    settings_ = settings;
    thread_ = std::thread([this, systemProxy = std::move(systemProxy), files = std::move(files),
                           records = std::move(records), progress = std::move(progress),
                           finished = std::move(finished)] {
        const CountryDataFetcher fetch = SettingsCountryDataFetcher(settings_, systemProxy, progress, &cancel_);
        const CountryDataUpdateResult result = UpdateCountryData(settings_.CountryDataUrl, fetch, files);
        std::vector<int> ids;
        if (result.outcome == CountryDataUpdateResult::Outcome::kReplaced) {
            // The lookup of a long list would stall the window: it is done
            // here, and the window only takes the results.
            CCountryDatabase database(files, "", {});
            if (database.Open(CCountryDatabase::OwnAddress::kKeep) == 0) ids = database.CountriesOf(records);
        }
        // Cleared before finished is called, so Running is already false inside the callback.
        running_ = false;
        finished(result, std::move(ids));
    });
    return true;
}
