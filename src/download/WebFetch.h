#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/proxy/SystemProxy.h"
#include "settings/Settings.h"

// Reads the desktop's proxy setting at the moment of a mode-1 fetch (the
// desktop proxy backend's Read).  When the desktop sets no proxy, or there
// is no lookup, mode 1 falls back to the http_proxy environment variable.
using SystemProxyLookup = std::function<DesktopProxySetting()>;

// libcurl's form of the desktop's ignore-hosts list: comma-separated, with
// "*.domain" written ".domain".
std::string NoProxyList(const std::vector<std::string>& ignoreHosts);

// How the program itself reaches the web (the "Misc" settings page).
struct WebConnection {
    int proxyOption = 0;            // 0 direct, 1 the desktop's setting, 2 proxyDownload (no bypass list)
    std::string proxyDownload;      // "IP:Port", used as stored in mode 2
    SystemProxyLookup systemProxy;  // asked in mode 1; may be empty
    // When set, a fetch ends within about a second of it turning true and
    // gives the failure result, so a stop need not wait out a time limit.
    const std::atomic<bool>* cancel = nullptr;
};

// The connection that settings describe.
WebConnection WebConnectionFrom(const CSettings& settings, SystemProxyLookup systemProxy = {});

// The most one FetchUrlText keeps; a longer body is cut there and the
// transfer ends, so a page that never ends cannot exhaust memory.
inline constexpr std::size_t kFetchTextLimit = 4u << 20;
// The most one DownloadUrlToFile writes.
inline constexpr std::size_t kDownloadFileLimit = 64u << 20;

inline constexpr char kFetchAgent[] = "Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko";
inline constexpr char kDownloadAgent[] = "VNT/1.02";

// Returns the body of url as text (any HTTP status), or empty text when the
// URL is empty or cannot be opened or the fetch was cancelled.  forceDirect bypasses every proxy.
// timeoutSeconds limits the connection and every wait for data.  A NUL byte
// ends the text of the 1023-byte piece of the body it stands in; the text
// goes on with the next piece.
std::string FetchUrlText(const std::string& url, bool forceDirect, int timeoutSeconds,
                         const WebConnection& connection);

// The program's own page fetch: FetchUrlText through the connection that the
// settings describe at the moment of each call (never forced direct).  The
// settings record must outlive the fetcher.
std::function<std::string(const std::string& url, int timeoutSeconds)> SettingsTextFetcher(
    const CSettings& settings, SystemProxyLookup systemProxy = {});

// Stores the body of url in filePath (created or truncated).  When the URL
// cannot be opened the file is not touched, so an older file keeps its
// contents.  The caller judges the outcome by the file.
void DownloadUrlToFile(const std::string& url, const std::string& filePath, const WebConnection& connection);

// Bytes received so far and the size the server announced (0: not told).
using DownloadProgress = std::function<void(std::size_t received, std::size_t total)>;

// How a download that reports its outcome went.
struct FileDownloadResult {
    bool complete = false;  // the whole body arrived with a success status
    long httpStatus = 0;
    bool tooLarge = false;  // the body passed the limit; the transfer was ended
    std::string error;      // libcurl's reason when the transfer failed
};

// Stores the body of url in filePath (created or truncated once the body
// starts), at most limit bytes within timeLimitSeconds, reporting progress
// as data arrives.
FileDownloadResult DownloadUrlToFileReporting(const std::string& url, const std::string& filePath,
                                              const WebConnection& connection, std::size_t limit,
                                              long timeLimitSeconds, const DownloadProgress& progress);
