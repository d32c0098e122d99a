#include "download/VendorSite.h"

#include <algorithm>
#include <cctype>

std::string ListServiceHost(std::string_view vendorSite) {
    std::string_view site = vendorSite;
    while (!site.empty() && std::isspace(static_cast<unsigned char>(site.front()))) site.remove_prefix(1);
    while (!site.empty() && std::isspace(static_cast<unsigned char>(site.back()))) site.remove_suffix(1);
    // A site written as a URL is taken for its host; the pages are plain http.
    if (site.substr(0, 7) == "http://") site.remove_prefix(7);
    while (!site.empty() && site.back() == '/') site.remove_suffix(1);
    std::string host(site);
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (lower == kFormerVendorPlaceholder) host.clear();
    return host;
}

bool ListServiceConfigured(std::string_view vendorSite) { return !ListServiceHost(vendorSite).empty(); }

std::string VendorPageUrl(std::string_view vendorSite, std::string_view path) {
    const std::string host = ListServiceHost(vendorSite);
    if (host.empty()) return {};
    return "http://" + host + std::string(path);
}
