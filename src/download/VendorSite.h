#pragma once

#include <string>
#include <string_view>
#include <vector>

// The setting VendorSite names the host of a list service (the vendor web
// site) that the user runs or subscribes to.  Empty means that no list
// service is configured: the shipped default.  The host name that earlier
// versions shipped as a stand-in, under the reserved .example domain, names
// no server and therefore means the same as an empty value.
inline constexpr char kFormerVendorPlaceholder[] = "www.vantor.example";

// The host (with an optional ":port") that vendorSite names: "http://" and
// trailing slashes are dropped.  Empty when no list service is configured.
std::string ListServiceHost(std::string_view vendorSite);

// Whether vendorSite names a list service whose pages the program may ask for.
bool ListServiceConfigured(std::string_view vendorSite);

// "http://" + host + path for one page of the list service; empty when no
// list service is configured, so that nothing is ever asked of a host that
// does not exist.
std::string VendorPageUrl(std::string_view vendorSite, std::string_view path);

inline constexpr char kJudgeListPage[] = "/proxyjudge.html";
inline constexpr char kServerPairPage[] = "/check_against.html";
inline constexpr char kVersionPage[] = "/vnt_version.html";
inline constexpr char kListServicePage[] = "/getproxylist.php";

// The readers of the vendor's pages.

// "/proxyjudge.html": the judge URLs to try, in page order: every line that
// begins with "http://", with its carriage returns removed.
std::vector<std::string> JudgeListUrls(std::string_view page);

// "/vnt_version.html": whether the page's text names another version than
// ownVersion: 2 to 10 characters that are not exactly ownVersion.
bool OffersNewVersion(std::string_view page, std::string_view ownVersion);
