/*
 * Checks the functions that turn run settings and counts into the lines of the run log, each line
 * ending in "\r\n". The cases cover the head, the summary, round and retry lines, the
 * network-check line, the tunnel counts and the day-clock duration. Items fixes threads at 50 and
 * timeout at 7, so each case varies only which of the five test items is on.
 */
#include <gtest/gtest.h>

#include <string>

#include "probes/LocalClock.h"
#include "probes/RunLogText.h"
#include "settings/Settings.h"

namespace {

// Arguments go in the same order as the listed items, so Items(0, 1, 1, 0, 0) turns on anonymity
// and country only.
CSettings Items(int delay, int anon, int country, int ssl, int email) {
    CSettings s;
    s.MaxThread = 50;
    s.Timeout = 7;
    s.TestDelay = delay;
    s.TestAnon = anon;
    s.TestCountry = country;
    s.TestSSL = ssl;
    s.TestEmail = email;
    return s;
}

// Pairs settings with the one head line expected to differ between cases; the other three head
// lines are shared.
struct HeadCase {
    CSettings settings;
    const char* itemsLine;
};

}  // namespace

TEST(RunLogText, TheHeadNamesTheSetItemsInTheirFixedOrder) {
    // Items that are on keep the fixed order speed, anonymity, country, https, email, joined by ",
    // ", and items that are off are left out.
    const HeadCase cases[] = {
        {Items(1, 1, 1, 1, 1), "Test items: speed, anonymity, country, https, email\r\n"},
        {Items(1, 0, 0, 0, 0), "Test items: speed\r\n"},
        {Items(0, 1, 1, 0, 0), "Test items: anonymity, country\r\n"},
        {Items(0, 0, 0, 0, 1), "Test items: email\r\n"},
    };
    for (const HeadCase& c : cases) {
        EXPECT_EQ(RunHeadText(c.settings, 12, "01:02:03"),
                  std::string("Proxies to be tested: 12, Threads: 50, Timeout: 7s\r\n") + c.itemsLine +
                      "Started testing the proxy list at 01:02:03\r\n");
    }
}

TEST(RunLogText, TheCustomUrlLineAppearsOnlyWithTheSpeedItem) {
    CSettings s = Items(1, 1, 0, 0, 0);
    s.TestAgainst = 1;
    s.TestAgainstUrl = "http://example.test/page";
    EXPECT_EQ(RunHeadText(s, 1, "23:59:59"),
              "Proxies to be tested: 1, Threads: 50, Timeout: 7s\r\nTest items: speed, anonymity\r\n"
              "Test speed against custom URL: http://example.test/page\r\n"
              "Started testing the proxy list at 23:59:59\r\n");
    // TestAgainst stays 1, yet clearing the speed item alone removes the custom URL line.
    s.TestDelay = 0;
    EXPECT_EQ(RunHeadText(s, 1, "23:59:59").find("custom URL"), std::string::npos);
}

TEST(RunLogText, SummaryRoundAndRetryLines) {
    // A first argument of true changes only the opening words to "User stopped testing"; the total
    // and counts lines keep the same shape.
    EXPECT_EQ(RunSummaryText(false, "10:00:05", 65, 3, 1),
              "Finished testing the proxies at 10:00:05 (total 65s)\r\nWorking Proxies: 3, Anonymous Proxies: 1\r\n");
    EXPECT_EQ(RunSummaryText(true, "10:00:05", 0, 0, 0),
              "User stopped testing at 10:00:05 (total 0s)\r\nWorking Proxies: 0, Anonymous Proxies: 0\r\n");
    EXPECT_EQ(RoundFinishedText("00:00:01", 12, 4, 2),
              "This round of testing is finished at 00:00:01 (12s)\r\nWorking Proxies: 4, Anonymous Proxies: 2\r\n");
    EXPECT_EQ(RetryingText(17), "Retrying the 17 timeout proxies...\r\n");
}

TEST(RunLogText, TheNetworkLineFollowsTheConnectionSetting) {
    CSettings s;
    s.ProxyDownload = "127.0.0.5:3128";
    s.ProxyOption = 0;
    // ProxyOption 0 gives no line at all; 1 names the IE setting; 2 names the ProxyDownload
    // address.
    EXPECT_EQ(NetworkCheckText(s), "");
    s.ProxyOption = 1;
    EXPECT_EQ(NetworkCheckText(s), "Checking network status using the proxy setting of IE...\r\n");
    s.ProxyOption = 2;
    EXPECT_EQ(NetworkCheckText(s), "Checking network status using proxy 127.0.0.5:3128\r\n");
}

TEST(RunLogText, ADurationAcrossMidnightGetsADayAdded) {
    EXPECT_EQ(DayClockDuration(100, 160), 60);
    // 1 - 86399 is negative, so a day of 86400 is added, giving 2; equal times give 0 rather than
    // a whole day.
    EXPECT_EQ(DayClockDuration(86399, 1), 2);
    EXPECT_EQ(DayClockDuration(5, 5), 0);
}

TEST(RunLogText, TunnelCountsFollowTheSetItems) {
    struct Case {
        int ssl, email;
        TunnelCounts counts;
        const char* text;
    };
    // Counts go in the order https, email, intercepting. The intercept line shows only with the
    // https item on and a nonzero third count, with "proxy intercepts" for 1 and "proxies
    // intercept" otherwise.
    const Case cases[] = {
        {0, 0, {4, 5, 6}, ""},
        {1, 0, {4, 5, 0}, "Https Proxies: 4\r\n"},
        {0, 1, {4, 5, 6}, "Email Proxies: 5\r\n"},
        {1, 1, {4, 5, 0}, "Https Proxies: 4, Email Proxies: 5\r\n"},
        {1, 1, {0, 0, 1}, "Https Proxies: 0, Email Proxies: 0\r\n1 proxy intercepts https\r\n"},
        {1, 0, {2, 0, 3}, "Https Proxies: 2\r\n3 proxies intercept https\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TunnelCountsText(Items(1, 1, 0, c.ssl, c.email), c.counts), c.text);
    }
}
