/*
 * Finds and checks the page and keyword the speed probe tests against, where a pair holds when its
 * URL's fetched text contains the keyword. EnsureServerPair keeps a working pair, or else
 * refreshes it from the vendor site's page through FetchServerPair and ParseServerPairPage. The
 * other helpers normalise a user URL, take its host and pick a keyword from a page.
 */
#include "probes/SpeedTarget.h"

#include <algorithm>
#include <cctype>

#include "download/VendorSite.h"

int CheckPair(const std::string& url, const std::string& keyword, const WebConnection& connection,
              int timeoutSeconds) {
    std::string page = FetchUrlText(url, false, timeoutSeconds, connection);
    // 0 means the keyword was found; an empty page is 1 whatever the keyword.
    if (page.empty()) return 1;
    return page.find(keyword) != std::string::npos ? 0 : 1;
}

bool ParseServerPairPage(std::string page, ServerPair& pair) {
    page.erase(std::remove(page.begin(), page.end(), '\r'), page.end());
    std::size_t url = page.find("url=");
    if (url == std::string::npos) return false;
    std::size_t urlEnd = page.find('\n', url + 4);
    if (urlEnd == std::string::npos) return false;
    pair.url = page.substr(url + 4, urlEnd - url - 4);
    std::size_t keyword = page.find("keyword=", urlEnd);
    if (keyword == std::string::npos) return false;
    std::size_t keywordEnd = page.find('\n', keyword + 8);
    if (keywordEnd == std::string::npos) return false;
    pair.keyword = page.substr(keyword + 8, keywordEnd - keyword - 8);
    return true;
}

int FetchServerPair(ServerPair& pair, const std::string& vendorSite, const WebConnection& connection) {
    std::string page = FetchUrlText(VendorPageUrl(vendorSite, kServerPairPage), false, kPairFetchSeconds, connection);
    if (page.empty()) return 1;
    if (!ParseServerPairPage(std::move(page), pair)) return 1;
    return CheckPair(pair.url, pair.keyword, connection);
}

int EnsureServerPair(ServerPair& pair, const std::string& vendorSite, const ServerPair& builtIn,
                     const WebConnection& connection) {
    // Without a configured list service, the built-in pair replaces pair and is only checked.
    if (!ListServiceConfigured(vendorSite)) {
        pair = builtIn;
        return CheckPair(pair.url, pair.keyword, connection);
    }
    // A configured pair that still checks out is kept, and only a failing one is fetched anew.
    if (CheckPair(pair.url, pair.keyword, connection) == 0) return 0;
    return FetchServerPair(pair, vendorSite, connection);
}

std::string HostOfTestUrl(const std::string& url, bool cutAtHash) {
    std::string host = url.size() > 7 ? url.substr(7) : std::string();
    if (cutAtHash) {
        if (auto hash = host.find('#'); hash != std::string::npos) host.resize(hash);
    }
    if (auto slash = host.find('/'); slash != std::string::npos) host.resize(slash);
    return host;
}

std::optional<std::string> NormaliseTestUrl(const std::string& url) {
    constexpr std::string_view kBlank = " \t\r\n";
    std::size_t first = url.find_first_not_of(kBlank);
    std::string text = first == std::string::npos ? std::string() : url.substr(first, url.find_last_not_of(kBlank) - first + 1);
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (text.find("https://") != std::string::npos) return std::nullopt;
    if (text.find("http://") == std::string::npos) text.insert(0, "http://");
    return text;
}

std::string PickKeyword(const std::string& page) {
    std::size_t title = page.find("<title>");
    std::size_t start = title == std::string::npos ? 0 : title + 7;
    std::string keyword;
    // Takes up to 10 ASCII letters or digits after <title>, or from the page start:
    // "<title>Example Domain" gives "Example". Fewer than three fall back to a tag the page holds.
    for (std::size_t i = start; i < page.size() && keyword.size() < 10; ++i) {
        unsigned char ch = static_cast<unsigned char>(page[i]);
        if (ch >= 0x80 || !std::isalnum(ch)) break;
        keyword += static_cast<char>(ch);
    }
    if (keyword.size() >= 3) return keyword;
    if (title != std::string::npos) return "<title>";
    if (page.find("<html>") != std::string::npos) return "<html>";
    if (page.find("<head>") != std::string::npos) return "<head>";
    return {};
}
