/*
 * Tests the judge-page analysis. ParseJudgeResponse pulls named variables out of a fetched page
 * into JudgeValues and removes their names from the page. DecideAnonymity compares those values
 * with the client's own address and gives an anonymity level, or -1 when the page is no judge
 * page. JudgeState carries the own address and the layout. Layout 0 has "NAME = value" lines ended
 * by a line feed or <BR>; layout 1 has "NAME => value" lines ended by CR LF. Here the state is
 * built by hand through Decide instead of being learned from a judge check.
 */
#include <gtest/gtest.h>

#include <string>

#include "probes/Judge.h"

namespace {

// The client's own address. Cases hide it in headers to turn an otherwise elite page transparent.
constexpr char kOwn[] = "10.1.1.1";

// A layout-0 judge page (azenv style) holding the given lines after REMOTE_ADDR.
std::string Page0(const std::string& lines, const std::string& remoteAddr = "203.0.113.7") {
    // The default REMOTE_ADDR differs from kOwn, so with no extra lines the page reads as elite.
    return "<html><body><pre>\nREMOTE_ADDR = " + remoteAddr + "\nREQUEST_METHOD = GET\n" + lines + "</pre></body></html>\n";
}

// A layout-1 judge page ("VNT"): "NAME => value" lines ended by CR LF.
std::string Page1(const std::string& lines) { return "VNT judge\r\nREMOTE_ADDR => 203.0.113.7\r\n" + lines; }

// The page is taken by value because the parser edits the page it is given (see ParseJudgeResponse
// below). Each call therefore works on its own copy.
int Decide(std::string page, int format, bool strict, const std::string& own = kOwn) {
    JudgeState judge{own, format};
    JudgeValues values;
    return DecideAnonymity(page, judge, strict, values);
}

// Names are searched in table order, so no later entry may contain an earlier one, or the shorter
// name would match inside the longer. For example, HTTP_PROXY with 11 underscores holds HTTP_PROXY
// with 4, so kHttpProxy11 must come before kHttpProxy4. The count of 27 pins the table's size.
TEST(JudgeVariableTable, LongerNamesComeBeforeTheNamesTheyContain) {
    ASSERT_EQ(kJudgeVariableNames.size(), 27u);
    for (std::size_t i = 0; i < kJudgeVariableNames.size(); ++i) {
        for (std::size_t j = i + 1; j < kJudgeVariableNames.size(); ++j) {
            EXPECT_EQ(kJudgeVariableNames[j].find(kJudgeVariableNames[i]), std::string_view::npos)
                << kJudgeVariableNames[i] << " is searched before " << kJudgeVariableNames[j] << " which holds it";
        }
    }
    EXPECT_EQ(kJudgeVariableNames[kHttpProxy11], "HTTP_PROXY" + std::string(11, '_'));
    EXPECT_EQ(kJudgeVariableNames[kHttpProxy4], "HTTP_PROXY" + std::string(4, '_'));
    EXPECT_EQ(kJudgeVariableNames[kHttpFrom], "HTTP_FROM");
}

struct DecideCase {
    const char* what;
    std::string page;
    int format;
    bool strict;
    int expected;
};

// Level -1 means the page was not read as a judge page. That covers no reply, no REMOTE_ADDR line,
// a name with no line end after it, HTTP_PC_REMOTE_ADDR standing in for REMOTE_ADDR, and layout 1
// without CR.
TEST(DecideAnonymity, Levels) {
    const DecideCase cases[] = {
        {"empty answer", "", 0, false, -1},
        {"proxy error page", "<html>Access denied</html>", 0, false, -1},
        {"only another address", Page0(""), 0, false, kLevelElite},
        {"with Via", Page0("HTTP_VIA = 1.1 squid\n"), 0, false, kLevelAnonymous},
        {"own address in X-Forwarded-For", Page0(std::string("HTTP_X_FORWARDED_FOR = ") + kOwn + "\n"), 0, false,
         kLevelTransparent},
        {"own address anywhere", Page0(std::string("HTTP_X_SOMETHING = ") + kOwn + "\n"), 0, false, kLevelTransparent},
        {"own address at the very end", Page0("") + kOwn, 0, false, kLevelTransparent},
        {"own address inside a longer number", Page0("HTTP_X_SOMETHING = 110.1.1.1 10.1.1.10 10.1.1.1.5\n"), 0,
         false, kLevelElite},
        {"foreign X-Forwarded-For", Page0("HTTP_X_FORWARDED_FOR = 192.0.2.1\n"), 0, false, kLevelAnonymous},
        {"PC_REMOTE_ADDR is no REMOTE_ADDR",
         "<pre>\nHTTP_PC_REMOTE_ADDR = 203.0.113.7\n</pre>\n", 0, false, -1},
        {"Forwarded reveals", Page0("HTTP_FORWARDED = for=192.0.2.1\n"), 0, false, kLevelTransparent},
        {"Client-IP reveals", Page0("HTTP_CLIENT_IP = 192.0.2.1\n"), 0, false, kLevelTransparent},
        {"From reveals", Page0("HTTP_FROM = me@example.org\n"), 0, false, kLevelTransparent},
        {"agent naming via", Page0("HTTP_USER_AGENT = Mozilla VIA gateway\n"), 0, false, kLevelAnonymous},
        {"proxy-connection header", Page0("HTTP_PROXY_CONNECTION = keep-alive\n"), 0, false, kLevelAnonymous},
        {"max-forwards header", Page0("HTTP_MAX_FORWARDS = 10\n"), 0, false, kLevelAnonymous},
        {"plain max-forwards does not count", Page0("MAX_FORWARDS = 10\n"), 0, false, kLevelElite},
        {"pragma and cache-control do not count", Page0("HTTP_PRAGMA = no-cache\nHTTP_CACHE_CONTROL = no\n"), 0,
         false, kLevelElite},
        {"connection close, lenient", Page0("HTTP_CONNECTION = close\n"), 0, false, kLevelElite},
        {"connection close, strict", Page0("HTTP_CONNECTION = close\n"), 0, true, kLevelAnonymous},
        {"connection keep-alive, strict", Page0("HTTP_CONNECTION = Keep-Alive\n"), 0, true, kLevelElite},
        {"remote host equal to address, strict",
         Page0("HTTP_CONNECTION = keep-alive\nREMOTE_HOST = 203.0.113.7\n"), 0, true, kLevelElite},
        {"remote host with a name, strict",
         Page0("HTTP_CONNECTION = keep-alive\nREMOTE_HOST = host.example.net\n"), 0, true, kLevelAnonymous},
        {"remote host with a name, lenient", Page0("REMOTE_HOST = host.example.net\n"), 0, false, kLevelElite},
        {"<BR> separated lines", "REMOTE_ADDR = 203.0.113.7<BR>\nHTTP_VIA = x<br>\n", 0, false, kLevelAnonymous},
        {"no line feed after the name", "REMOTE_ADDR = 203.0.113.7", 0, false, -1},
        {"layout 1 elite", Page1("HTTP_CONNECTION => close\r\n"), 1, false, kLevelElite},
        {"layout 1 via", Page1("HTTP_VIA => 1.1 proxy\r\n"), 1, false, kLevelAnonymous},
        {"layout 1 is case-sensitive", Page1("http_via => 1.1 proxy\r\n"), 1, false, kLevelElite},
        {"layout 1 without carriage return", "VNT\nREMOTE_ADDR => 203.0.113.7\n", 1, false, -1},
        {"layout 1 value shorter than the separator", "VNT\r\nREMOTE_ADDR\r\n", 1, false, -1},
    };
    for (const DecideCase& c : cases) {
        EXPECT_EQ(Decide(c.page, c.format, c.strict), c.expected) << c.what;
    }
}

// With an empty own address, the client's address in X-Forwarded-For cannot be recognised. The
// page is then rated only anonymous, never transparent.
TEST(DecideAnonymity, UnknownOwnAddressCannotMakeLevelThree) {
    EXPECT_EQ(Decide(Page0(std::string("HTTP_X_FORWARDED_FOR = ") + kOwn + "\n"), 0, false, ""), kLevelAnonymous);
}

// In layout 0 a value runs to the line feed, so it keeps the CR. It is lower-cased, with spaces,
// colons and <br> removed: "1.1 Proxy.Example:3128<br>" becomes "1.1proxy.example3128".
TEST(ParseJudgeResponse, ValuesAreCleanedAndNamesRemoved) {
    std::string page = "REMOTE_ADDR = 203.0.113.7\r\nHTTP_VIA = 1.1 Proxy.Example:3128<br>\nHTTP_X_FORWARDED_FOR=\n";
    JudgeValues values;
    ParseJudgeResponse(page, 0, values);
    EXPECT_EQ(values[kRemoteAddr], "203.0.113.7\r");  // layout 0 keeps the carriage return
    EXPECT_EQ(values[kHttpVia], "1.1proxy.example3128");
    EXPECT_EQ(values[kHttpXForwardedFor], "");
    // The variable names are removed from the page, but the values stay in it.
    EXPECT_EQ(page.find("REMOTE_ADDR"), std::string::npos);
    EXPECT_EQ(page.find("HTTP_VIA"), std::string::npos);
    EXPECT_NE(page.find("203.0.113.7"), std::string::npos);

    std::string page1 = "VNT\r\nREMOTE_ADDR => 203.0.113.7\r\nHTTP_USER_AGENT => Mozilla/5.0 (X11)\r\n";
    // The same JudgeValues is reused. In layout 1 values stop at the CR and keep their spaces, as
    // "mozilla/5.0 (x11)" shows.
    ParseJudgeResponse(page1, 1, values);
    EXPECT_EQ(values[kRemoteAddr], "203.0.113.7");
    EXPECT_EQ(values[kHttpUserAgent], "mozilla/5.0 (x11)");
}

TEST(DecideAnonymity, GarbageNeverCrashes) {
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 200000; ++i) {
        // A fixed-seed generator, so the same 200000 bytes come every run and a failure repeats.
        // The cast keeps the low eight bits of state >> 16.
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 16);
    }
    for (int format : {0, 1}) {
        for (std::size_t length : {1u, 7u, 100u, 5000u, 200000u}) {
            std::string page = noise.substr(0, length);
            int level = Decide(page, format, true);
            // Any result must be -1 or one of the levels up to 3, and never 0.
            EXPECT_TRUE(level >= -1 && level <= 3 && level != 0);
        }
    }
    // A bare name with no separator or value must give -1 in both layouts, not a read past the
    // end.
    std::string truncated = "REMOTE_ADDR";
    EXPECT_EQ(Decide(truncated, 0, false), -1);
    EXPECT_EQ(Decide(truncated, 1, false), -1);
    // 3u << 20 is 3145728 bytes of 'A' in front of the variables. The REMOTE_ADDR line after them
    // must still be found, giving elite.
    std::string enormous(3u << 20, 'A');
    enormous += "\nREMOTE_ADDR = 203.0.113.7\n";
    EXPECT_EQ(Decide(enormous, 0, false), kLevelElite);
}

// The scheme and path are dropped, the port is kept and the host is lower-cased. A string without
// "://" gives an empty host.
TEST(JudgeHostOf, LowerCaseHostWithoutPath) {
    EXPECT_EQ(JudgeHostOf("http://Judge.Example:8080/azenv.php"), "judge.example:8080");
    EXPECT_EQ(JudgeHostOf("http://judge.example"), "judge.example");
    EXPECT_EQ(JudgeHostOf("http"), "");
}

}  // namespace
