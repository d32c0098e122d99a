/*
 * Turns the VendorSite setting into a host and page URLs, and reads the judge list and the version
 * page that the list service serves. Every URL builder goes through ListServiceHost, so a blank
 * setting or the former placeholder host yields no URL at all.
 */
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

std::vector<std::string> JudgeListUrls(std::string_view page) {
    std::vector<std::string> urls;
    while (!page.empty()) {
        const std::size_t lf = page.find('\n');
        std::string_view line = page.substr(0, lf);
        // A last line without a line feed is still read, since npos takes the rest of the page.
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
    // The length test is made on the raw page, so a trailing CR LF counts: "1.02\r\n" is 6
    // characters and differs from "1.02".
    return page.size() >= 2 && page.size() <= 10 && page != ownVersion;
}
