/*
 * Downloads a country database through the given fetcher and installs it as the refreshed MMDB
 * only after it has been written beside the target as ".new", opened as an MMDB and found no older
 * than the data DescribeCountryData reports in use. Every refusal after the candidate is written
 * deletes it again.
 */
#include "model/CountryDataUpdate.h"

#include <unistd.h>

#include "model/MmdbCountries.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace {

CountryDataUpdateResult Refused(const std::string& why) {
    return {CountryDataUpdateResult::Outcome::kRefused,
            "The country data was not updated: " + why + ". The data in use stays."};
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A path without a slash lives in the current folder; "/d/countries.mmdb" gives "/d".
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

CountryDataUpdateResult UpdateCountryData(const std::string& url, const CountryDataFetcher& fetch,
                                          const CountryDataFiles& files) {
    if (url.empty()) return Refused("no address is set (CountryDataUrl)");
    std::string bytes;
    const std::string problem = fetch(url, bytes);
    if (!problem.empty()) return Refused(problem);

    // The candidate is checked where it will live, so that the check reads
    // exactly the bytes the rename puts in place.
    if (!CreateFolderPath(FolderOf(files.refreshed))) return Refused("the data folder cannot be made");
    // Kept in the target's folder so the rename below replaces the target within one file system.
    const std::string candidate = files.refreshed + ".new";
    if (!ReplaceFileAtomically(candidate, bytes)) return Refused("it cannot be written to the data folder");
    std::int64_t builtAt = 0;
    {
        // The block ends check's lifetime before the comparison and the rename.
        CMmdbCountries check;
        const std::string unusable = check.Open(candidate);
        if (!unusable.empty()) {
            ::unlink(candidate.c_str());
            return Refused("the download is not a country database (" + unusable + ")");
        }
        builtAt = check.BuildEpoch();
    }
    const CountryDataInfo inUse = DescribeCountryData(files);
    const std::string newDate = CountryDataDateText(builtAt);
    const std::string oldDate = CountryDataDateText(inUse.builtAt);
    // An older download is refused; one of equal build time replaces the file only when the data
    // in use is legacy or none.
    if (builtAt < inUse.builtAt) {
        ::unlink(candidate.c_str());
        return Refused("the download (built " + newDate + ") is older than the data in use (built " + oldDate + ")");
    }
    if (builtAt == inUse.builtAt && inUse.kind == CountryDataInfo::Kind::kMmdb) {
        ::unlink(candidate.c_str());
        return {CountryDataUpdateResult::Outcome::kAlreadyNewest,
                "The country data in use (built " + oldDate + ") is already the newest."};
    }
    // rename replaces files.refreshed in one step, so a reader sees either the old file or the new
    // one.
    if (::rename(candidate.c_str(), files.refreshed.c_str()) != 0) {
        ::unlink(candidate.c_str());
        return Refused("it cannot be put in place in the data folder");
    }
    return {CountryDataUpdateResult::Outcome::kReplaced,
            "Country data updated: built " + newDate + " (the data in use was built " + oldDate + ")."};
}
