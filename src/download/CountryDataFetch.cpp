/*
 * Downloads a country database into a temporary file and reads it back whole. When the first two
 * bytes are the gzip magic, it unpacks the same file again through CGZip, up to
 * kCountryDataUnpackedLimit. Every failure returns a short reason phrase and leaves bytes empty.
 * The temporary file is unlinked when its holder leaves scope. SettingsCountryDataFetcher wraps
 * this in a closure that builds the connection from the settings on each call and attaches a
 * shared cancel flag.
 */
#include "download/CountryDataFetch.h"

#include <unistd.h>

#include <cstdlib>

#include "download/GZip.h"
#include "platform/AtomicFile.h"

namespace {

class TemporaryFile {
public:
    TemporaryFile() {
        const char* folder = std::getenv("TMPDIR");
        // mkstemp replaces the trailing XXXXXX in place, so path_ then holds the real name; an
        // unset or empty TMPDIR falls back to /tmp.
        path_ = std::string(folder && *folder ? folder : "/tmp") + "/vantor-country-XXXXXX";
        const int fd = mkstemp(path_.data());
        // An empty path marks failure: the destructor then unlinks nothing, and FetchCountryData
        // refuses to go on. The descriptor is closed at once because the download reopens the file
        // by its name.
        if (fd < 0) path_.clear();
        else ::close(fd);
    }
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // Copying is deleted so that two holders never unlink the same file.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Only the gzip magic 0x1f 0x8b triggers unpacking; any other body is kept as the raw database.
bool StartsAsGzip(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// Reopens the downloaded file through zlib instead of using the bytes already read; returns "" on
// success, otherwise a reason phrase.
std::string Unpack(const std::string& path, std::string& bytes) {
    zlib::CGZip gzip;
    if (!gzip.Open(path, zlib::CGZip::kRead)) return "its gzip data cannot be opened";
    switch (gzip.ReadAllText(bytes, kCountryDataUnpackedLimit)) {
    case zlib::CGZip::ReadResult::kOk: return {};
    case zlib::CGZip::ReadResult::kEmpty: return "it is empty";
    case zlib::CGZip::ReadResult::kError: return "its gzip data is damaged or cut short";
    case zlib::CGZip::ReadResult::kTooLarge: return "it unpacks to more than 256 MB";
    }
    // Reached only when ReadAllText returns a value that is not one of the enumerators handled
    // above.
    return "its gzip data cannot be read";
}

}  // namespace

std::string FetchCountryData(const std::string& url, const WebConnection& connection,
                             const DownloadProgress& progress, std::string& bytes, long timeLimitSeconds) {
    // Cleared first so that every early return below leaves bytes empty.
    bytes.clear();
    if (url.empty()) return "no address is set (CountryDataUrl)";
    TemporaryFile body;
    if (body.Path().empty()) return "no temporary file could be made";
    const FileDownloadResult result =
        DownloadUrlToFileReporting(url, body.Path(), connection, kCountryDataDownloadLimit, timeLimitSeconds, progress);
    if (result.tooLarge) return "the download is larger than 64 MB";
    // Checked before the error text, so an interrupted transfer reports that it was stopped rather
    // than the error the interruption produced.
    if (connection.cancel && connection.cancel->load()) return "the download was stopped";
    if (!result.error.empty()) return "the download failed (" + result.error + ")";
    // No error but an incomplete result means the server refused, e.g. "the server answered HTTP
    // 404".
    if (!result.complete) return "the server answered HTTP " + std::to_string(result.httpStatus);
    if (!ReadWholeFile(body.Path(), bytes)) return "the download cannot be read";
    std::string problem;
    if (StartsAsGzip(bytes)) {
        bytes.clear();
        problem = Unpack(body.Path(), bytes);
    }
    // An empty body, raw or unpacked, counts as a failure.
    if (problem.empty() && bytes.empty()) problem = "it is empty";
    if (!problem.empty()) bytes.clear();
    return problem;
}

std::function<std::string(const std::string& url, std::string& bytes)> SettingsCountryDataFetcher(
    const CSettings& settings, SystemProxyLookup systemProxy, DownloadProgress progress,
    const std::atomic<bool>* cancel) {
    // Settings are captured by reference, so each call sees their current proxy choice; the cancel
    // pointer and progress are copied into the closure.
    return [&settings, systemProxy, progress, cancel](const std::string& url, std::string& bytes) {
        WebConnection connection = WebConnectionFrom(settings, systemProxy);
        connection.cancel = cancel;
        return FetchCountryData(url, connection, progress, bytes);
    };
}
