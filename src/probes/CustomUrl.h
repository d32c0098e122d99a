#pragma once

#include <optional>
#include <string>

#include "platform/UserInterface.h"
#include "settings/Settings.h"

// What the "Custom URL" dialog decides: the URL its "Check" fetches, what
// the fetched page says about the keyword, and what its "OK" stores.  The
// dialog itself only shows the fields and runs the fetch on a worker.

inline constexpr char kHttpsTestUrlText[] = "We don't support HTTPS site as test against URL.";
inline constexpr char kEmptyPageText[] = "URL error! I can not open the web page on the URL.";
inline constexpr char kSettingOkText[] = "Your setting is OK.";
inline constexpr char kKeywordQuestion[] =
    "Keyword error! I can not find the keyword from the web page on the URL.\r\n\r\n"
    "Would you want me to input the keyword for you?";
inline constexpr char kNoKeywordText[] = "We can't get the keyword. Please input in by yourself.";
inline constexpr char kEmptyUrlText[] = "The URL can't be empty.";
inline constexpr char kEmptyKeywordText[] = "The Keyword can't be empty.";
inline constexpr char kCheckNowQuestion[] = "Shall I check your settings now?";

// The warning for a page longer than 60 KB, with its size in KB.
std::string PageTooBigText(std::size_t pageLength);

// The URL "Check" fetches: refused with a message when it holds a control
// character or an https address, else normalised (trimmed, lower case,
// "http://" in front when missing).
std::optional<std::string> CheckableTestUrl(const std::string& url, IUserInterface& ui);

struct CustomPageVerdict {
    bool verified = false;
    // The keyword to put into the keyword field; set when one was picked.
    std::optional<std::string> keyword;
};

// Judges the page a "Check" fetched against the keyword typed, with every
// message and the offer to pick a keyword from the page.
CustomPageVerdict EvaluateTestPage(const std::string& page, const std::string& keyword, IUserInterface& ui);

enum class CustomUrlOk {
    kStay,       // refused; the message was shown
    kSaveClose,  // both stored; save the settings and close
    kCheckNow,   // both stored; run "Check" and stay open
};

// "OK": stores the normalised URL as TestAgainstUrl and the trimmed keyword
// as TestAgainstKeyword (the URL stays stored when the keyword is refused);
// without a verified check it asks whether to check now.
CustomUrlOk AcceptCustomUrl(const std::string& url, const std::string& keyword, bool verified, CSettings& settings,
                            IUserInterface& ui);
