#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "download/WebFetch.h"

// The test page and keyword the vendor publishes on "/check_against.html",
// or, with no list service configured, the built-in pair.  Lives for the
// process (its owner keeps it between runs); empty at start, and an empty
// URL fails the pair check.
struct ServerPair {
    std::string url;
    std::string keyword;
};

// Time limit of the pair check and of the server pair fetch.
inline constexpr int kPairFetchSeconds = 15;
// Time limit of the check the "Custom URL" dialog runs (direct connection).
inline constexpr int kCustomCheckSeconds = 4;
// A custom test page longer than this draws the size warning.
inline constexpr std::size_t kTestPageWarnLength = 61440;

// 0 when url can be fetched (through connection) and contains keyword
// (case-sensitive), 1 otherwise.
int CheckPair(const std::string& url, const std::string& keyword, const WebConnection& connection,
              int timeoutSeconds = kPairFetchSeconds);

// Reads a new pair from the vendor site into pair (the URL is replaced as
// soon as it is read) and returns CheckPair of it; 1 when the page or a key
// is missing.
int FetchServerPair(ServerPair& pair, const std::string& vendorSite, const WebConnection& connection);

// With a list service configured: CheckPair of pair, else FetchServerPair;
// 1 only when both fail.  Without one there is nothing to fetch: pair
// becomes builtIn (the TestAgainstUrl and TestAgainstKeyword settings, whose
// defaults are a public page) and the result is its CheckPair.
int EnsureServerPair(ServerPair& pair, const std::string& vendorSite, const ServerPair& builtIn,
                     const WebConnection& connection);

// Reads "url=" and "keyword=" lines from a "/check_against.html" page.
// Returns false when a key or its line feed is missing; url is set as soon
// as its line has been read.
bool ParseServerPairPage(std::string page, ServerPair& pair);

// Host of a plain-http URL: the text after "http://" cut before the first
// "#" (when cutAtHash) and then before the first "/".
std::string HostOfTestUrl(const std::string& url, bool cutAtHash);

// Trimmed, lower-cased, "http://" put in front when missing.  nullopt for
// an https URL: the caller shows "We don't support HTTPS site as test
// against URL.".
std::optional<std::string> NormaliseTestUrl(const std::string& url);

// The keyword offered when the user's keyword is not on the page: up to 10
// ASCII letters and digits from the title (or the page start), else
// "<title>", "<html>", "<head>" or empty.
std::string PickKeyword(const std::string& page);
