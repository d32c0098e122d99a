// Fuzz target of the reader of the vendor's judge list "/proxyjudge.html":
// every URL it gives begins with "http://", holds no line break, and is a
// line of the page (carriage returns aside), in page order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "download/VendorSite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    std::string plain(page);
    std::erase(plain, '\r');
    size_t from = 0;
    for (const std::string& url : JudgeListUrls(page)) {
        if (url.rfind("http://", 0) != 0 || url.find_first_of("\r\n") != std::string::npos) std::abort();
        // The URL is a whole line of the page, after the one before it.
        size_t at = from;
        for (;; ++at) {
            at = plain.find(url, at);
            if (at == std::string::npos) std::abort();
            const bool lineStart = at == 0 || plain[at - 1] == '\n';
            const size_t end = at + url.size();
            if (lineStart && (end == plain.size() || plain[end] == '\n')) break;
        }
        from = at + url.size();
    }
    return 0;
}
