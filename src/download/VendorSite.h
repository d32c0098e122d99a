#pragma once

#include <string>
#include <string_view>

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
