/*
 * Answers list requests from files in one folder. Answer sends "#update" to clients below the
 * required version, picks the kind by "type=" (normal when absent) and, holding lock_, takes that
 * file's reply from Load. Load reads a file again only when its size, change time or inode differ
 * from what cache_ holds, and builds either a gzip-encoded reply or a plain reply under "#list".
 */
#include "ListService.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct ListKind {
    std::string_view type;  // the "type=" value
    const char* file;
    bool encoded;
};

constexpr ListKind kKinds[] = {
    {"normal", "normal.txt", true},
    {"premium", "premium.txt", false},
    {"google", "google.txt", false},
    {"https", "https.txt", false},
};

// Digits only, kept within a sane range; anything else counts as version 0.
int VersionNumber(const std::string& text) {
    // More than nine digits is refused so atoi stays within int; "110" gives 110, while "", "1.1"
    // or "-5" give 0, below any positive required version.
    if (text.empty() || text.size() > 9) return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    return std::atoi(text.c_str());
}

}  // namespace

CListService::CListService(std::string folder, int requiredVersion)
    : folder_(std::move(folder)), requiredVersion_(requiredVersion) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    for (const ListKind& kind : kKinds) Load(kind.file, kind.encoded);
}

std::string CListService::QueryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // The first matching name wins; a pair without "=" gives empty. For "v=120&type=google"
        // and name "type", "v=120" is dropped with its "&", then "google" comes back.
        if (pair.substr(0, eq) == name) return std::string(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

std::string CListService::Gzip(std::string_view text) {
    z_stream z{};
    // 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // Room for the whole stream, so a single deflate with Z_FINISH must reach Z_STREAM_END; any
    // other result gives an empty string.
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : std::string();
}

std::string CListService::EncodedReply(std::string_view listText, int secondsAfterMidnight) {
    return "#list#encode#update@" + std::to_string(secondsAfterMidnight) + "#\n" + Gzip(listText);
}

const CListService::Cached& CListService::Load(const std::string& fileName, bool encoded) {
    Cached& cached = cache_[fileName];
    const std::string path = folder_ + fileName;
    struct stat st {};
    // A missing or non-regular file resets the entry to not present, which Answer turns into a
    // 404.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        cached = Cached{};
        return cached;
    }
    // Nanoseconds, so two changes within one second still differ: 5 s and 250 ns give 5000000250.
    const std::int64_t changedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (cached.present && cached.size == st.st_size && cached.changedNs == changedNs && cached.inode == st.st_ino)
        return cached;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        cached = Cached{};
        return cached;
    }
    std::ostringstream text;
    text << in.rdbuf();
    cached.present = true;
    cached.size = st.st_size;
    cached.changedNs = changedNs;
    cached.inode = st.st_ino;
    // Epoch seconds modulo 86400 give the time of day in GMT: a change at 01:00:00 gives 3600.
    cached.body = encoded ? EncodedReply(text.str(), static_cast<int>(st.st_mtim.tv_sec % 86400))
                          : "#list\n" + text.str();
    return cached;
}

CListService::Reply CListService::Answer(std::string_view query) {
    if (VersionNumber(QueryValue(query, "v")) < requiredVersion_) return Reply{200, "#update\n"};
    std::string type = QueryValue(query, "type");
    if (type.empty()) type = "normal";
    for (const ListKind& kind : kKinds) {
        if (kind.type != type) continue;
        // Load writes cache_ and hands back a reference into it, so the lock also covers copying
        // the body into the Reply.
        std::lock_guard guard(lock_);
        const Cached& cached = Load(kind.file, kind.encoded);
        if (!cached.present) return Reply{404, "#error no " + type + " list on this service\n"};
        return Reply{200, cached.body};
    }
    return Reply{404, "#error unknown list type\n"};
}
