#pragma once

#include <functional>
#include <string>

#include "model/CountryData.h"

// Brings a country database from the network into bytes: why it failed, or
// "" on success.  The download subsystem's SettingsCountryDataFetcher is
// one; the model itself never reaches the network.
using CountryDataFetcher = std::function<std::string(const std::string& url, std::string& bytes)>;

struct CountryDataUpdateResult {
    enum class Outcome { kReplaced, kAlreadyNewest, kRefused };
    Outcome outcome = Outcome::kRefused;
    std::string message;  // one line for the log, the message box or standard error
};

// "Update country data": fetches url, checks that what came is a country
// database that opens, holds countries and is not older than the data in
// use, and only then replaces files.refreshed atomically.  Anything else
// leaves every file as it was and says why.
CountryDataUpdateResult UpdateCountryData(const std::string& url, const CountryDataFetcher& fetch,
                                          const CountryDataFiles& files);
