/*
 * Exercises the speed-target helpers against a local LabServer that is started fresh for each
 * fixture test. CheckPair probes a URL for a keyword. EnsureServerPair and FetchServerPair fill a
 * ServerPair either from the lab's /check_against.html page or from a built-in pair. The free
 * functions parse that page, normalise test URLs, cut hosts out of them and pick a keyword from
 * page text. The int-returning calls are expected to give 0 for success and 1 for failure, and the
 * fixture tests read the lab's request counters to tell whether a fetch took place.
 */
#include <gtest/gtest.h>

#include <string>

#include "probes/SpeedTarget.h"
#include "support/LabServer.h"

namespace {

class SpeedTargetTest : public ::testing::Test {
protected:
    // ASSERT_TRUE here aborts the test when the lab cannot start, so no test body runs against a
    // server that is not listening.
    void SetUp() override { ASSERT_TRUE(lab.Start()); }
    LabServer lab;
};

TEST_F(SpeedTargetTest, PairCheck) {
    std::string url = lab.Url("/speed.html");
    // The lab serves its default keyword on /speed.html, so this pair is expected to match; the
    // trailing 2 is passed to CheckPair as given.
    EXPECT_EQ(CheckPair(url, LabServer::kDefaultSpeedKeyword, WebConnection{}, 2), 0);
    EXPECT_EQ(CheckPair(url, "VANTORLABSPEED", WebConnection{}, 2), 1) << "the keyword is case-sensitive";
    // An empty keyword with a reachable URL still counts as success, while an empty URL fails
    // below whatever the keyword.
    EXPECT_EQ(CheckPair(url, "", WebConnection{}, 2), 0);
    EXPECT_EQ(CheckPair("", "", WebConnection{}, 2), 1) << "an empty URL fails";
}

TEST_F(SpeedTargetTest, EnsureFetchesTheServerPairOnceItIsNeeded) {
    ServerPair pair;
    EXPECT_EQ(EnsureServerPair(pair, lab.HostPort(), ServerPair{}, WebConnection{}), 0);
    EXPECT_EQ(pair.url, lab.Url("/speed.html"));
    EXPECT_EQ(pair.keyword, LabServer::kDefaultSpeedKeyword);
    EXPECT_EQ(lab.RequestCount("/check_against.html"), 1);

    // The stored pair still answers, so this call must not fetch again and the request count stays
    // at one.
    EXPECT_EQ(EnsureServerPair(pair, lab.HostPort(), ServerPair{}, WebConnection{}), 0);
    EXPECT_EQ(lab.RequestCount("/check_against.html"), 1) << "a working pair is kept";

    // The stored keyword no longer matches the page, so this call fetches again and takes up the
    // new keyword.
    lab.SetSpeedKeyword("renewedword");
    EXPECT_EQ(EnsureServerPair(pair, lab.HostPort(), ServerPair{}, WebConnection{}), 0);
    EXPECT_EQ(pair.keyword, "renewedword");
}

TEST_F(SpeedTargetTest, WithoutAListServiceTheBuiltInPairIsChecked) {
    // The vendor's own pair page answers too, so taking it would show.
    const ServerPair builtIn{lab.Url("/speed.html"), LabServer::kDefaultSpeedKeyword};
    // An empty site, the bare host and a padded, mixed-case URL of that host all lead to the
    // built-in pair, never to a pair page.
    for (const char* site : {"", "www.vantor.example", " http://WWW.Vantor.Example/ "}) {
        SCOPED_TRACE(site);
        // Starting from a stale pair shows that success overwrites both fields.
        ServerPair pair{"http://stale/", "stale"};
        EXPECT_EQ(EnsureServerPair(pair, site, builtIn, WebConnection{}), 0);
        EXPECT_EQ(pair.url, builtIn.url);
        EXPECT_EQ(pair.keyword, builtIn.keyword);
        EXPECT_EQ(EnsureServerPair(pair, site, ServerPair{builtIn.url, "absentword"}, WebConnection{}), 1)
            << "a built-in pair that does not answer is a network failure";
    }
    EXPECT_EQ(lab.RequestCount("/check_against.html"), 0);
    // Three sites with two checks each make the six /speed.html hits: one check for the working
    // pair and one for the pair whose keyword is absent.
    EXPECT_EQ(lab.RequestCount("/speed.html"), 6);
}

TEST_F(SpeedTargetTest, FailedFetchKeepsTheUrlItRead) {
    // The reply has a url line but no keyword line, so parsing fails after the url has already
    // been read.
    lab.SetPage("/check_against.html", LabReply{200, "text/plain", "url=" + lab.Url("/other.html") + "\nno keyword\n", false});
    ServerPair pair{"http://old/", "old"};
    // The fetch fails, yet the url it read stays in pair and the old keyword is left untouched.
    EXPECT_EQ(FetchServerPair(pair, lab.HostPort(), WebConnection{}), 1);
    EXPECT_EQ(pair.url, lab.Url("/other.html"));
    EXPECT_EQ(pair.keyword, "old");

    // The length 9 is given explicitly because the literal starts with a NUL, which would
    // otherwise end the string at once.
    lab.SetPage("/check_against.html", LabReply{200, "text/plain", std::string("\0\x01garbage", 9), false});
    // With an unparseable page and an empty built-in pair to fall back on, EnsureServerPair
    // reports failure.
    EXPECT_EQ(EnsureServerPair(pair, lab.HostPort(), ServerPair{}, WebConnection{}), 1);
}

TEST(ServerPairPage, Grammar) {
    struct Case {
        const char* what;
        std::string page;
        bool ok;
        const char* url;
        const char* keyword;
    };
    // The url and keyword columns show what ParseServerPairPage leaves in pair on failure: a url
    // line ended by a line feed is kept, and a keyword counts only after the url and only when its
    // own line feed follows.
    const Case cases[] = {
        {"plain", "url=http://a/b\nkeyword=word\n", true, "http://a/b", "word"},
        {"carriage returns ignored", "url=http://a/b\r\nkeyword=word\r\n", true, "http://a/b", "word"},
        {"other lines around", "x\nurl=http://a/\ny\nkeyword=k\nz\n", true, "http://a/", "k"},
        {"keyword before url does not count", "keyword=k\nurl=http://a/\n", false, "http://a/", ""},
        {"no line feed after the keyword", "url=http://a/\nkeyword=k", false, "http://a/", ""},
        {"no url", "keyword=k\n", false, "", ""},
        {"no line feed after the url", "url=http://a/", false, "", ""},
    };
    for (const Case& c : cases) {
        ServerPair pair;
        EXPECT_EQ(ParseServerPairPage(c.page, pair), c.ok) << c.what;
        EXPECT_EQ(pair.url, c.url) << c.what;
        EXPECT_EQ(pair.keyword, c.keyword) << c.what;
    }
}

TEST(TestUrl, Normalisation) {
    EXPECT_EQ(NormaliseTestUrl("  WWW.Example.ORG/Path/Page.HTML \r\n"), "http://www.example.org/path/page.html");
    EXPECT_EQ(NormaliseTestUrl("http://a.example/"), "http://a.example/");
    // https is refused both as the scheme and when it appears later in the URL, as in the query
    // value below.
    EXPECT_EQ(NormaliseTestUrl("HTTPS://a.example/"), std::nullopt);
    EXPECT_EQ(NormaliseTestUrl("a.example/?u=https://b"), std::nullopt);
    // Empty input is not refused; it yields the bare scheme.
    EXPECT_EQ(NormaliseTestUrl(""), "http://");
}

TEST(TestUrl, Hosts) {
    // The second argument decides whether '#' ends the host: with true the fragment is cut off,
    // with false it stays in the host, and a port is kept either way.
    EXPECT_EQ(HostOfTestUrl("http://a.example:81/x/y", false), "a.example:81");
    EXPECT_EQ(HostOfTestUrl("http://a.example#frag/x", true), "a.example");
    EXPECT_EQ(HostOfTestUrl("http://a.example#frag/x", false), "a.example#frag");
    EXPECT_EQ(HostOfTestUrl("", true), "");
}

TEST(TestUrl, KeywordChoice) {
    // The first title word is taken, and a long one is cut to ten characters, so
    // Supercalifragilistic gives Supercalif; with a two-letter first word the literal <title> tag
    // is chosen instead.
    EXPECT_EQ(PickKeyword("<html><title>Welcome home</title>"), "Welcome");
    EXPECT_EQ(PickKeyword("<title>Supercalifragilistic</title>"), "Supercalif");
    EXPECT_EQ(PickKeyword("<html><title>My page</title>"), "<title>");
    // Without tags the first word of the text is taken, and a tag found later or after punctuation
    // is taken when no usable leading word exists.
    EXPECT_EQ(PickKeyword("Hello world, plain text"), "Hello");
    EXPECT_EQ(PickKeyword("<p>x</p><html>"), "<html>");
    EXPECT_EQ(PickKeyword("!! <head>"), "<head>");
    // This input yields no keyword at all, the same as empty input.
    EXPECT_EQ(PickKeyword("\xc3\xa9t\xc3\xa9 ete"), "");
    EXPECT_EQ(PickKeyword(""), "");
}

}  // namespace
