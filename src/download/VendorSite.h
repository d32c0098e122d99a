#pragma once

#include <string>
#include <string_view>
#include <vector>

// Host of the vendor web site when the setting VendorSite is empty.  A name
// under the reserved .example domain until a real site exists.
inline constexpr char kDefaultVendorSite[] = "www.vantor.example";

// "http://" + site + path for one page of the vendor web site; site may carry
// a ":port".  An empty site means kDefaultVendorSite.
std::string VendorPageUrl(std::string_view vendorSite, std::string_view path);

inline constexpr char kJudgeListPage[] = "/proxyjudge.html";
inline constexpr char kServerPairPage[] = "/check_against.html";
inline constexpr char kVersionPage[] = "/vnt_version.html";
inline constexpr char kHelpPage[] = "/help.php";
inline constexpr char kRaveloPage[] = "/ravelo.php";
inline constexpr char kListServicePage[] = "/getproxylist.php";

// The readers of the vendor's pages.

// "/proxyjudge.html": the judge URLs to try, in page order: every line that
// begins with "http://", with its carriage returns removed.
std::vector<std::string> JudgeListUrls(std::string_view page);

// "/vnt_version.html": whether the page's text names another version than
// ownVersion: 2 to 10 characters that are not exactly ownVersion.
bool OffersNewVersion(std::string_view page, std::string_view ownVersion);
