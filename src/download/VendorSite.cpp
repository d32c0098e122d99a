#include "download/VendorSite.h"

std::string VendorPageUrl(std::string_view vendorSite, std::string_view path) {
    std::string_view site = vendorSite;
    // A site written as a URL is taken for its host; the pages are plain http.
    if (site.substr(0, 7) == "http://") site.remove_prefix(7);
    while (!site.empty() && site.back() == '/') site.remove_suffix(1);
    if (site.empty()) site = kDefaultVendorSite;
    std::string url = "http://";
    url += site;
    url += path;
    return url;
}
