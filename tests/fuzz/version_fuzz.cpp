// Fuzz target of the reader of the vendor's "/vnt_version.html": a new
// version is offered only for a text of 2 to 10 characters other than the
// program's own version, and never for the own version.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "download/VendorSite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    for (std::string_view own : {std::string_view("1.29"), page.substr(0, page.size() / 2)}) {
        const bool offered = OffersNewVersion(page, own);
        if (offered && (page.size() < 2 || page.size() > 10 || page == own)) std::abort();
        if (!offered && page.size() >= 2 && page.size() <= 10 && page != own) std::abort();
        if (OffersNewVersion(own, own)) std::abort();
    }
    return 0;
}
