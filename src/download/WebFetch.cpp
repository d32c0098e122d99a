#include "download/WebFetch.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "download/FetchText.h"

namespace {

// Without a time-out of the caller, a download waits this long for the
// connection and for each stretch without data (the usual WinINet default).
constexpr long kDownloadIdleSeconds = 60;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

CurlHandle OpenHandle() {
    static std::once_flag ready;
    std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlHandle(curl_easy_init());
}

void ApplyConnection(CURL* handle, const WebConnection& connection, bool direct) {
    if (direct || (connection.proxyOption != 1 && connection.proxyOption != 2)) {
        // An empty proxy also keeps libcurl from reading *_proxy variables.
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
        return;
    }
    if (connection.proxyOption == 2) {
        curl_easy_setopt(handle, CURLOPT_PROXY, connection.proxyDownload.c_str());
        // The chosen proxy carries everything: no_proxy of the environment
        // names no exceptions here.
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
        return;
    }
    const DesktopProxySetting desktop = connection.systemProxy ? connection.systemProxy() : DesktopProxySetting{};
    // Without a desktop proxy libcurl follows http_proxy and no_proxy itself.
    if (desktop.mode != DesktopProxyMode::kManual) return;
    // libcurl copies both texts.  The desktop's own exceptions replace the
    // environment's.  The desktop's SOCKS entry names no version; it is
    // taken as SOCKS5 resolving names, as Chromium and KDE take it.
    const char* scheme = desktop.protocol == DesktopProxyProtocol::kSocks ? "socks5h://" : "";
    const std::string proxy = scheme + desktop.host + ":" + std::to_string(desktop.port);
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, NoProxyList(desktop.ignoreHosts).c_str());
}

void ApplyCommon(CURL* handle, const std::string& url, const char* agent) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

void ApplyIdleLimit(CURL* handle, long seconds) {
    if (seconds <= 0) return;
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds);
    // Fewer than one byte per second over the whole limit ends the transfer:
    // the receive time-out of a blocking read.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds);
}

// Progress callback: a non-zero answer makes libcurl end the transfer.
int CheckCancel(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(context);
    return cancel->load() ? 1 : 0;
}

bool Cancelled(const WebConnection& connection) { return connection.cancel && connection.cancel->load(); }

void ApplyCancel(CURL* handle, const WebConnection& connection) {
    if (!connection.cancel) return;
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(connection.cancel));
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

size_t CollectText(char* data, size_t size, size_t count, void* context) {
    auto& sink = *static_cast<CFetchTextSink*>(context);
    const std::size_t length = size * count;
    // A short count ends the transfer.
    return sink.Take(std::string_view(data, length)) ? length : 0;
}

struct FileSink {
    const std::string* path = nullptr;
    std::FILE* file = nullptr;
    bool openFailed = false;
    std::size_t written = 0;
    std::size_t limit = kDownloadFileLimit;
    bool tooLarge = false;

    bool Open() {
        if (file) return true;
        if (openFailed) return false;
        file = std::fopen(path->c_str(), "wb");
        openFailed = file == nullptr;
        return file != nullptr;
    }
    ~FileSink() {
        if (file) std::fclose(file);
    }
};

size_t WriteToFile(char* data, size_t size, size_t count, void* context) {
    auto& sink = *static_cast<FileSink*>(context);
    std::size_t length = size * count;
    // The file is opened only once the body starts, so a URL that cannot be
    // opened leaves an older file as it was.
    if (!sink.Open()) return 0;
    if (sink.written + length > sink.limit) {
        sink.tooLarge = true;
        return 0;
    }
    if (std::fwrite(data, 1, length, sink.file) != length) return 0;
    sink.written += length;
    return length;
}

struct ReportingContext {
    const std::atomic<bool>* cancel = nullptr;
    const DownloadProgress* progress = nullptr;
};

int ReportProgress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    const auto* c = static_cast<const ReportingContext*>(context);
    if (c->cancel && c->cancel->load()) return 1;
    if (*c->progress) (*c->progress)(static_cast<std::size_t>(received), static_cast<std::size_t>(total));
    return 0;
}

}  // namespace

std::string NoProxyList(const std::vector<std::string>& ignoreHosts) {
    std::string list;
    for (const std::string& item : ignoreHosts) {
        std::string_view host = item;
        if (host.substr(0, 2) == "*.") host.remove_prefix(1);
        // A comma or blank inside one entry would split it into others.
        if (host.empty() || host.find_first_of(", \t") != std::string_view::npos) continue;
        if (!list.empty()) list += ',';
        list += host;
    }
    return list;
}

WebConnection WebConnectionFrom(const CSettings& settings, SystemProxyLookup systemProxy) {
    return WebConnection{settings.ProxyOption, settings.ProxyDownload, std::move(systemProxy)};
}

std::string FetchUrlText(const std::string& url, bool forceDirect, int timeoutSeconds,
                         const WebConnection& connection) {
    if (url.empty() || Cancelled(connection)) return {};
    CurlHandle handle = OpenHandle();
    if (!handle) return {};
    ApplyCommon(handle.get(), url, kFetchAgent);
    ApplyConnection(handle.get(), connection, forceDirect);
    ApplyIdleLimit(handle.get(), timeoutSeconds);
    ApplyCancel(handle.get(), connection);
    CFetchTextSink sink(kFetchTextLimit);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, CollectText);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    // A transfer broken off (also at the size limit) keeps what arrived, as
    // a read that fails midway does.
    curl_easy_perform(handle.get());
    if (Cancelled(connection)) return {};
    return std::move(sink.Text());
}

std::function<std::string(const std::string& url, int timeoutSeconds)> SettingsTextFetcher(
    const CSettings& settings, SystemProxyLookup systemProxy) {
    return [&settings, systemProxy](const std::string& url, int timeoutSeconds) {
        return FetchUrlText(url, false, timeoutSeconds, WebConnectionFrom(settings, systemProxy));
    };
}

void DownloadUrlToFile(const std::string& url, const std::string& filePath, const WebConnection& connection) {
    if (url.empty() || Cancelled(connection)) return;
    CurlHandle handle = OpenHandle();
    if (!handle) return;
    ApplyCommon(handle.get(), url, kDownloadAgent);
    ApplyConnection(handle.get(), connection, false);
    ApplyIdleLimit(handle.get(), kDownloadIdleSeconds);
    ApplyCancel(handle.get(), connection);
    FileSink sink;
    sink.path = &filePath;
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    CURLcode result = curl_easy_perform(handle.get());
    // An empty body still replaces the file.
    if (result == CURLE_OK) sink.Open();
}

FileDownloadResult DownloadUrlToFileReporting(const std::string& url, const std::string& filePath,
                                              const WebConnection& connection, std::size_t limit,
                                              long timeLimitSeconds, const DownloadProgress& progress) {
    FileDownloadResult outcome;
    if (url.empty()) return outcome;
    CurlHandle handle = OpenHandle();
    if (!handle) return outcome;
    ApplyCommon(handle.get(), url, kDownloadAgent);
    ApplyConnection(handle.get(), connection, false);
    ApplyIdleLimit(handle.get(), kDownloadIdleSeconds);
    // A peer that drips just enough to pass the idle limit ends here.
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, timeLimitSeconds);
    ReportingContext context{connection.cancel, &progress};
    curl_easy_setopt(handle.get(), CURLOPT_XFERINFOFUNCTION, ReportProgress);
    curl_easy_setopt(handle.get(), CURLOPT_XFERINFODATA, &context);
    curl_easy_setopt(handle.get(), CURLOPT_NOPROGRESS, 0L);
    FileSink sink;
    sink.path = &filePath;
    sink.limit = limit;
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    const CURLcode result = curl_easy_perform(handle.get());
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &outcome.httpStatus);
    outcome.tooLarge = sink.tooLarge;
    if (result != CURLE_OK) outcome.error = curl_easy_strerror(result);
    if (sink.file && std::fflush(sink.file) != 0 && outcome.error.empty()) outcome.error = "the file could not be written";
    outcome.complete = result == CURLE_OK && outcome.error.empty() && outcome.httpStatus >= 200 &&
                       outcome.httpStatus < 300 && sink.Open();
    return outcome;
}
