#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The request and reply grammar of the list service.

// List types (the setting DownloadType).
enum ListType : int { kListNormal = 1, kListPremium = 2, kListGoogle = 3, kListHttps = 4 };

// "&type=normal", ... for types 1..4; empty for any other value.
std::string_view ListTypeSuffix(int listType);
// The word of the success line: "", " working", " google", " https"; empty otherwise.
std::string_view ListTypeWord(int listType);

// http://site/getproxylist.php?v=110&id=...&email=...&type=...  The
// identifier and the e-mail text are percent-encoded, so that what a user
// types cannot add parameters of its own.  Empty when no list service is
// configured.
std::string ListRequestUrl(std::string_view vendorSite, std::string_view clientId, std::string_view email,
                           int listType);
// A fresh client identifier: 32 hexadecimal digits from the system's random source.
std::string NewClientId();

// Only this much of the first line is examined; a longer line is cut there.
inline constexpr std::size_t kFirstLineLimit = 99;

struct ListReplyHead {
    std::string firstLine;  // at most kFirstLineLimit characters, up to a NUL byte
    bool hasList = false;    // "#list"
    bool encoded = false;    // "#encode"
    bool dated = false;      // "#update@"
    bool outOfDate = false;  // "#update" without "#list"
    int updateSeconds = 0;   // seconds after midnight GMT, when dated
};

ListReplyHead ParseReplyHead(std::string_view firstLine);
// The first line of the reply file (with its line feed when it fits), empty
// when the file is missing.
std::string ReadReplyFirstLine(const std::string& path);
// Copies the file from byte `skip` on into `to`; false when either file fails.
bool CopyReplyRemainder(const std::string& from, const std::string& to, std::size_t skip);

struct UpdateTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};
UpdateTime SplitUpdateTime(int secondsAfterMidnight);
// "1:02 GMT" for the finish dialog.
std::string DialogUpdateTime(const UpdateTime& t);
// "Download proxy list (updated at 1:02:05 GMT)...\r\n".
std::string UpdatedLogLine(const UpdateTime& t);
