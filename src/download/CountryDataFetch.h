#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "download/WebFetch.h"

// The most a country database download may bring, packed or not: today's
// databases are a few megabytes, so anything near this is not one.
inline constexpr std::size_t kCountryDataDownloadLimit = std::size_t(64) << 20;
inline constexpr std::size_t kCountryDataUnpackedLimit = std::size_t(256) << 20;
// The whole download may take this long: a few minutes on a slow line.
inline constexpr long kCountryDataTimeLimitSeconds = 600;

// Downloads a country database from url into bytes, unpacking it when it
// is gzip-compressed.  Returns why it failed ("" on success); bytes is then
// empty.  The body passes through a temporary file that is removed again.
std::string FetchCountryData(const std::string& url, const WebConnection& connection,
                             const DownloadProgress& progress, std::string& bytes,
                             long timeLimitSeconds = kCountryDataTimeLimitSeconds);

// FetchCountryData through the connection the settings describe at the
// moment of each call.  The settings record must outlive the fetcher.
std::function<std::string(const std::string& url, std::string& bytes)> SettingsCountryDataFetcher(
    const CSettings& settings, SystemProxyLookup systemProxy, DownloadProgress progress,
    const std::atomic<bool>* cancel = nullptr);
