/*
 * Runs the update-countries command. It reads the settings, takes the URL from CountryDataUrl or
 * --url, and downloads and installs the country data with progress on err. It then maps the
 * outcome to the exit status. Only when the data was replaced is the saved list looked up again,
 * through a list model built over a host of its own and a copy of the settings, and only if the
 * list file can be claimed from a running window.
 */
#include "cli/UpdateCountriesCommand.h"

#include <atomic>

#include "cli/CheckHost.h"
#include "download/CountryDataFetch.h"
#include "model/CountryDataUpdate.h"
#include "model/ListModel.h"
#include "platform/Paths.h"
#include "settings/Settings.h"

namespace {

constexpr int kExitUpdated = 0;
constexpr int kExitNotUpdated = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: vantor update-countries [--url URL]\n"
    "Downloads the country data from CountryDataUrl (or URL), checks it and\n"
    "puts it in the data folder, then looks the saved list up again.\n";

// Looks the saved list up with the new data; the window, when one runs,
// keeps its own copy and looks up again at its next import.
void LookUpSavedList(const CSettings& settings, FILE* err, const ListFileClaim& claimListFile) {
    // With no claim function the list is looked up without asking; a claim that fails means a
    // window holds the file, and it is left alone.
    if (claimListFile && !claimListFile()) {
        std::fputs("vantor: the Vantor window is running; it uses the new data from its next lookup on\n", err);
        return;
    }
    CProxyList list;
    // The host and the model get this copy rather than the caller's const settings.
    CSettings copy = settings;
    std::atomic<int> busy{0};
    CCheckHost host(list, copy, busy, err);
    CListModel model(list, copy, host, host, ListModelPaths::Default(), {});
    host.SetModel(&model);
    model.LoadListFile();
    // An empty or missing list has nothing to look up and is not rewritten.
    if (list.master.empty()) return;
    model.LookUpCountriesAgain();
    if (!model.ListFileStore().Save(list))
        host.ErrorLine("cannot save the list file " + model.ListFileStore().ListPath());
}

}  // namespace

int RunUpdateCountriesCommand(const std::vector<std::string>& args, FILE* err, const ListFileClaim& claimListFile) {
    CSettings settings = LoadSettings(DataFolder() + "VNT_Setting.ini", OsVersionCode(), ProgramFolder());
    std::string url = settings.CountryDataUrl;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            // Help exits with 0 at once, before any later argument is checked.
            return kExitUpdated;
        }
        // --url as the last argument has no value and falls through to the unknown-argument error.
        if (args[i] == "--url" && i + 1 < args.size()) {
            url = args[++i];
            continue;
        }
        std::fprintf(err, "vantor: unknown argument '%s'\n%s", args[i].c_str(), kUsage);
        return kExitUsage;
    }
    const CountryDataFiles files = CountryDataFiles::Default();
    std::fprintf(err, "Downloading the country data from %s\n", url.c_str());
    const auto fetch = SettingsCountryDataFetcher(settings, {}, [err](std::size_t received, std::size_t total) {
        // Progress shows only when the size is known, in KB rounded down by the shift; e.g.
        // 1,536,000 bytes shows as 1500.
        if (total > 0) std::fprintf(err, "\r%zu of %zu KB", received >> 10, total >> 10);
    });
    const CountryDataUpdateResult result = UpdateCountryData(url, fetch, files);
    // The leading newline ends the carriage-return progress line before the outcome message.
    std::fprintf(err, "\n%s\n", result.message.c_str());
    switch (result.outcome) {
    case CountryDataUpdateResult::Outcome::kReplaced: LookUpSavedList(settings, err, claimListFile); return kExitUpdated;
    case CountryDataUpdateResult::Outcome::kAlreadyNewest: return kExitUpdated;
    // Refused leaves the switch and returns exit status 1.
    case CountryDataUpdateResult::Outcome::kRefused: break;
    }
    return kExitNotUpdated;
}
