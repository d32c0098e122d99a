// Fuzz target of the list download's reply handling: any bytes stored as the
// reply file go through the first-line markers, the copy of the remainder,
// the gzip reader (with a small limit, as a decompression bomb meets the
// real one) and the search for proxies in the text, without a crash, a hang
// or a result that breaks the grammar's own rules.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "download/GZip.h"
#include "download/ListReply.h"
#include "model/ProxyPatterns.h"

namespace {

// A file in memory with a path that the reply code can open by name.
struct MemoryFile {
    int fd = memfd_create("reply", MFD_CLOEXEC);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ~MemoryFile() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryFile reply, compressed;
    if (reply.fd < 0 || compressed.fd < 0) return 0;
    if (size > 0 && write(reply.fd, data, size) != static_cast<ssize_t>(size)) return 0;

    const ListReplyHead head = ParseReplyHead(ReadReplyFirstLine(reply.path));
    if (head.firstLine.size() > kFirstLineLimit) std::abort();
    if (head.outOfDate && head.hasList) std::abort();
    if (head.encoded && !head.hasList) std::abort();
    if (head.dated) {
        const UpdateTime t = SplitUpdateTime(head.updateSeconds);
        if (DialogUpdateTime(t).empty() || UpdatedLogLine(t).empty()) std::abort();
    }
    std::string text;
    if (head.encoded) {
        if (!CopyReplyRemainder(reply.path, compressed.path, head.firstLine.size())) return 0;
        zlib::CGZip reader;
        if (!reader.Open(compressed.path, zlib::CZipper::kRead)) return 0;
        constexpr std::size_t kLimit = 4u << 20;
        const zlib::CGZip::ReadResult result = reader.ReadAllText(text, kLimit);
        reader.Close();
        if (text.size() > kLimit || (result != zlib::CGZip::ReadResult::kOk && !text.empty())) std::abort();
    } else if (head.hasList) {
        text.assign(reinterpret_cast<const char*>(data), size);
    }
    const ProxyPattern pattern = head.encoded ? ProxyPattern::kGeneral : ProxyPattern::kService;
    ForEachProxyMatch(pattern, text, [](const ProxyMatch& match) {
        if (match.ip.size() > 15 || match.port.size() > 5) std::abort();
    });
    return 0;
}
