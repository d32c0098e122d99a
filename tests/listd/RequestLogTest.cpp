#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ListdProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// One line per request in the common log format on standard output, and
// nothing of the request's headers nor of who the client is (its identifier
// and e-mail address in the list request).
TEST(RequestLog, OneCommonLogLinePerRequestWithoutHeaders) {
    if (ListdProcess::Program().empty()) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    TempDir lists;
    ASSERT_TRUE(WriteWholeFile(lists.File("premium.txt"), "1.1.1.1:80#1#US\n"));
    ListdProcess listd;
    ASSERT_TRUE(listd.Start({"--lists", lists.Path(), "--listen", "127.0.0.9:0"})) << listd.Output();
    struct Case {
        std::string target;
        std::string status;
        std::string bytes;
        std::string logged;  // as the log shows the target; empty: as sent
    };
    const std::vector<Case> cases = {
        {"/ip", "200", "9", ""},
        {"/getproxylist.php?v=110&type=premium", "200", "22", ""},
        {"/getproxylist.php?v=110&type=google", "404", "38", ""},
        {"/nowhere", "404", "49", ""},
        {"/getproxylist.php?v=110&id=0123abcd&email=me%40example.org&type=google", "404", "38",
         "/getproxylist.php?v=110&id=-&email=-&type=google"},
    };
    for (const Case& c : cases)
        Exchange(listd.Address(), listd.Port(),
                 "GET " + c.target + " HTTP/1.1\r\nHost: lists\r\nConnection: close\r\nX-Secret: s3cret-header\r\n\r\n", 5s);
    EXPECT_EQ(listd.Stop(), 0);
    const std::string output = listd.Output();
    for (const char* secret : {"s3cret-header", "0123abcd", "example.org"})
        EXPECT_EQ(output.find(secret), std::string::npos) << secret;
    std::istringstream lines(output);
    std::string line;
    std::getline(lines, line);  // "listening on ..."
    const std::regex format(R"(127\.0\.0\.1 - - \[\d\d/[A-Z][a-z][a-z]/\d{4}:\d\d:\d\d:\d\d \+0000\] "GET (\S+) HTTP/1\.1" (\d{3}) (\d+|-))");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_TRUE(std::getline(lines, line));
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, format)) << line;
        EXPECT_EQ(parts[1], c.logged.empty() ? c.target : c.logged);
        EXPECT_EQ(parts[2], c.status);
        EXPECT_EQ(parts[3], c.bytes);
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

}  // namespace
