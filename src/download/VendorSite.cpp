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

std::vector<std::string> JudgeListUrls(std::string_view page) {
    std::vector<std::string> urls;
    while (!page.empty()) {
        const std::size_t lf = page.find('\n');
        std::string_view line = page.substr(0, lf);
        page.remove_prefix(lf == std::string_view::npos ? page.size() : lf + 1);
        if (line.substr(0, 7) != "http://") continue;
        std::string url;
        for (char c : line)
            if (c != '\r') url.push_back(c);
        urls.push_back(std::move(url));
    }
    return urls;
}

bool OffersNewVersion(std::string_view page, std::string_view ownVersion) {
    return page.size() >= 2 && page.size() <= 10 && page != ownVersion;
}
