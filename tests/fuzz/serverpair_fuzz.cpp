// Fuzz target of the reader of the vendor's "/check_against.html": the URL
// and keyword it takes are single lines that follow their "url=" and
// "keyword=" in the page, the keyword after the URL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "probes/SpeedTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    std::string plain = page;
    std::erase(plain, '\r');
    // A line break marks a field the reader has not set: it never sets one.
    const std::string unset = "\n";
    ServerPair pair{unset, unset};
    const bool read = ParseServerPairPage(page, pair);
    if (!read && pair.keyword != unset) std::abort();
    if (pair.url != unset) {
        if (pair.url.find_first_of("\r\n") != std::string::npos) std::abort();
        const size_t at = plain.find("url=" + pair.url + "\n");
        if (at == std::string::npos || at != plain.find("url=")) std::abort();
        if (read) {
            if (pair.keyword.find_first_of("\r\n") != std::string::npos) std::abort();
            const size_t urlEnd = at + 4 + pair.url.size();
            const size_t keyword = plain.find("keyword=", urlEnd);
            if (keyword == std::string::npos || plain.compare(keyword, 9 + pair.keyword.size(), "keyword=" + pair.keyword + "\n") != 0)
                std::abort();
        }
    } else if (read) {
        std::abort();
    }
    return 0;
}
