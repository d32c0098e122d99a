/*
 * Keeps one prepared reply per list kind behind an atomic shared pointer, so Answer reads it
 * without a lock while Refresh, serialized by a mutex, rebuilds only the lists whose file identity
 * changed. Answer checks the client version, then the type, then hands out the reply in hand;
 * Stale tells a caller that a file changed without reading it.
 */
#include "ListService.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>

namespace {

struct ListKind {
    std::string_view type;  // the "type=" value
    const char* file;
    bool encoded;
};

// The index of each entry is its slot in bodies_, so this order fixes which slot each list uses.
constexpr ListKind kKinds[] = {
    {"normal", "normal.txt", true},
    {"premium", "premium.txt", false},
    {"google", "google.txt", false},
    {"https", "https.txt", false},
};

// Digits only, kept within a sane range; anything else counts as version 0.
int VersionNumber(const std::string& text) {
    // Ten or more characters are refused before atoi, so "1234567890" counts as 0 and gets the
    // update reply.
    if (text.empty() || text.size() > 9) return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    return std::atoi(text.c_str());
}

// The index in kKinds of the list a query asks for; -1 for an unknown type.
int KindOf(std::string_view query) {
    std::string type = CListService::QueryValue(query, "type");
    // A missing "type" and an empty "type=" both ask for the normal list.
    if (type.empty()) type = "normal";
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        if (kKinds[i].type == type) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<const std::string> Shared(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace

CListService::CListService(const std::string& folder, int requiredVersion)
    : folderFd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), requiredVersion_(requiredVersion) {
    // Each slot starts with a body holding a null reply and the default identity, so Answer has
    // something to load even when the folder failed to open.
    for (auto& body : bodies_) body.store(std::make_shared<const Body>());
    Refresh();
}

CListService::~CListService() {
    if (folderFd_ >= 0) ::close(folderFd_);
}

std::string CListService::QueryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // The first pair with the name wins; a bare "b" in "a=1&b" gives "". Values come back as
        // sent, without percent decoding.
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
    // One Z_FINISH call into a buffer of at least deflateBound bytes is meant to end the stream at
    // once; any result short of Z_STREAM_END yields an empty string.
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

CListService::Reply CListService::Answer(std::string_view query) const {
    // Shared by every request that is told to update.
    static const std::shared_ptr<const std::string> update = Shared("#update\n");
    if (VersionNumber(QueryValue(query, "v")) < requiredVersion_) return Reply{200, update};
    const int kind = KindOf(query);
    if (kind < 0) return Reply{404, Shared("#error unknown list type\n")};
    std::shared_ptr<const Body> body = bodies_[kind].load();
    if (!body->reply) return Reply{404, Shared("#error no " + std::string(kKinds[kind].type) + " list on this service\n")};
    return Reply{200, body->reply};
}

bool CListService::Stale(std::string_view query) const {
    const int kind = KindOf(query);
    return kind >= 0 && folderFd_ >= 0 && IdentityAt(folderFd_, kKinds[kind].file) != bodies_[kind].load()->identity;
}

void CListService::Refresh() {
    if (folderFd_ < 0) return;
    static_assert(std::size(kKinds) == kKindCount);
    std::lock_guard guard(refreshing_);
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        const ListKind& kind = kKinds[i];
        // A missing, linked or non-regular file stats to the default identity, the same as the
        // body stored for it, so it is not read again until a regular file appears.
        if (IdentityAt(folderFd_, kind.file) == bodies_[i].load()->identity) continue;
        auto body = std::make_shared<Body>();
        if (std::optional<ListFileText> file = ReadListFile(folderFd_, kind.file)) {
            body->identity = file->identity;
            // Seconds since the epoch modulo 86400 give the time of day in UTC: a change at 90061
            // gives 3661.
            body->reply = Shared(kind.encoded ? EncodedReply(file->text, static_cast<int>(file->changedSeconds % 86400))
                                              : "#list\n" + file->text);
        }
        bodies_[i].store(std::move(body));
    }
}
