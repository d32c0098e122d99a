// What the "Custom URL" dialog decides: the URL a check fetches, the
// verdict on the fetched page, and what its OK stores.
#include <gtest/gtest.h>

#include "doubles/RecordingUi.h"
#include "probes/CustomUrl.h"
#include "probes/SpeedTarget.h"

using Strings = std::vector<std::string>;

TEST(CustomUrl, UrlOfACheck) {
    struct Case {
        const char* typed;
        std::optional<std::string> url;
        Strings messages;
    };
    const Case cases[] = {
        {" Www.Example.ORG/Index.HTML ", "http://www.example.org/index.html", {}},
        {"HTTPS://secure.example/", {}, {kHttpsTestUrlText}},
        {"http://a.example/\npath", {}, {"\"URL\" can't contain a line break or another control character. Please "
                                         "remove it."}},
    };
    for (const Case& c : cases) {
        // A fresh RecordingUi for each case, so Messages() holds only what this one call showed.
        RecordingUi ui;
        EXPECT_EQ(CheckableTestUrl(c.typed, ui), c.url) << c.typed;
        EXPECT_EQ(ui.Messages(), c.messages) << c.typed;
    }
}

// The keyword is trimmed (" hello " is found), and the search is case-sensitive. A keyword that is
// missing or blank leads to kKeywordQuestion. Answering yes takes a word from the title ("Example"
// from "Example Domain"), or an empty keyword plus kNoKeywordText when nothing fits. An empty page
// is reported without any question.
TEST(CustomUrl, VerdictOnTheFetchedPage) {
    const std::string title = "<html><head><title>Example Domain</title></head><body>hello</body></html>";
    // One byte over the warning length. The "exactly 60 KB" case is kTestPageWarnLength - 5 x's
    // plus the five letters of "hello", which lands on the length exactly and draws no warning.
    // The "one byte more" case, big + "hello", passes it and draws the size warning before
    // kSettingOkText.
    const std::string big(kTestPageWarnLength + 1, 'x');
    struct Case {
        const char* name;
        std::string page;
        std::string keyword;
        bool answer;  // to the keyword question
        bool verified;
        std::optional<std::string> keyword_set;
        Strings messages;
        size_t questions;
    };
    const Case cases[] = {
        {"found", title, " hello ", false, true, {}, {kSettingOkText}, 0},
        {"found is case-sensitive", title, "HELLO", false, false, {}, {}, 1},
        {"picked from the title", title, "absent", true, true, "Example",
         {"We have set the keyword to \"Example\"."}, 1},
        {"nothing to pick", "!!!", "absent", true, false, "", {kNoKeywordText}, 1},
        {"empty keyword", title, "  ", true, true, "Example", {"We have set the keyword to \"Example\"."}, 1},
        {"empty page", "", "hello", true, false, {}, {kEmptyPageText}, 0},
        {"exactly 60 KB", std::string(kTestPageWarnLength - 5, 'x') + "hello", "hello", false, true, {},
         {kSettingOkText}, 0},
        {"one byte more", big + "hello", "hello", false, true, {},
         {"URL warning! The web page on the URL is too big (60KB). It may cause many proxies timeout. I recommend a "
          "smaller one.",
          kSettingOkText},
         0},
    };
    for (const Case& c : cases) {
        RecordingUi ui;
        // c.answer is the reply the double gives when the keyword question is asked.
        ui.SetDefaultAnswer(c.answer);
        const CustomPageVerdict v = EvaluateTestPage(c.page, c.keyword, ui);
        EXPECT_EQ(v.verified, c.verified) << c.name;
        EXPECT_EQ(v.keyword, c.keyword_set) << c.name;
        EXPECT_EQ(ui.Messages(), c.messages) << c.name;
        // ASSERT rather than EXPECT, so that a wrong count ends the test before the next line
        // indexes Questions() out of range.
        ASSERT_EQ(ui.Questions().size(), c.questions) << c.name;
        if (c.questions) {
            EXPECT_EQ(ui.Questions()[0], kKeywordQuestion) << c.name;
        }
    }
}

// On OK, the URL is normalised as in CheckableTestUrl and the keyword is trimmed. An unverified
// page draws kCheckNowQuestion, and the answer chooses between kCheckNow and kSaveClose. Errors
// return kStay with a message. The empty-keyword case shows that the URL is stored before the
// keyword is checked, so the new URL stays while the old keyword is kept.
TEST(CustomUrl, WhatOkStores) {
    struct Case {
        const char* name;
        const char* url;
        const char* keyword;
        bool verified;
        bool answer;  // to "Shall I check your settings now?"
        CustomUrlOk result;
        std::string storedUrl;
        std::string storedKeyword;
        Strings messages;
        Strings questions;
    };
    const Case cases[] = {
        {"verified", " Page.Example/A ", " word ", true, false, CustomUrlOk::kSaveClose, "http://page.example/a", "word",
         {}, {}},
        {"not verified, no check", "page.example", "word", false, false, CustomUrlOk::kSaveClose, "http://page.example",
         "word", {}, {kCheckNowQuestion}},
        {"not verified, check now", "page.example", "word", false, true, CustomUrlOk::kCheckNow, "http://page.example",
         "word", {}, {kCheckNowQuestion}},
        {"empty URL", "   ", "word", true, false, CustomUrlOk::kStay, "old-url", "old-word", {kEmptyUrlText}, {}},
        {"https", "https://page.example", "word", true, false, CustomUrlOk::kStay, "old-url", "old-word",
         {kHttpsTestUrlText}, {}},
        {"empty keyword keeps the URL", "page.example", "", true, false, CustomUrlOk::kStay, "http://page.example",
         "old-word", {kEmptyKeywordText}, {}},
        {"line break in the keyword", "page.example", "a\nb", true, false, CustomUrlOk::kStay, "old-url", "old-word",
         {"\"Keyword\" can't contain a line break or another control character. Please remove it."}, {}},
    };
    for (const Case& c : cases) {
        RecordingUi ui;
        ui.SetDefaultAnswer(c.answer);
        // Settings start with old values so that each case shows which fields the OK overwrote and
        // which it left alone.
        CSettings s;
        s.TestAgainstUrl = "old-url";
        s.TestAgainstKeyword = "old-word";
        EXPECT_EQ(AcceptCustomUrl(c.url, c.keyword, c.verified, s, ui), c.result) << c.name;
        EXPECT_EQ(s.TestAgainstUrl, c.storedUrl) << c.name;
        EXPECT_EQ(s.TestAgainstKeyword, c.storedKeyword) << c.name;
        EXPECT_EQ(ui.Messages(), c.messages) << c.name;
        EXPECT_EQ(ui.Questions(), c.questions) << c.name;
    }
}
