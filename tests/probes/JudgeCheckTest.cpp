/*
 * Tests the judge check, update and fallback against a LabServer on the loopback network.
 * CheckJudge fetches one judge page and records in JudgeState the address the judge saw and the
 * page layout. UpdateJudge fetches the judge list from the vendor site, stores the first working
 * judge in CSettings, and reports each save through the hook. EnsureJudge tries the configured
 * judge first. It turns to the list, or to a built-in list passed in, only when that judge fails.
 * Update and ensure return 0 for success and non-zero for failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "probes/Judge.h"
#include "support/LabServer.h"

namespace {

// The client reaches the lab from 127.0.0.1; the lab listens elsewhere so
// its own address never shows the client's.
constexpr char kClientAddress[] = "127.0.0.1";

// SetUp points VendorSite at the lab, so every judge list in these tests comes from the lab's
// /proxyjudge.html unless a test changes it.
class JudgeCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lab.Start());
        settings.VendorSite = lab.HostPort();
    }

    // Records the ProxyJudge value at each save, so a test sees both how many saves happened and
    // what was stored.
    SaveSettingsHook RecordSaves() {
        return [this](const CSettings& s) { saved.push_back(s.ProxyJudge); };
    }

    LabServer lab;
    CSettings settings;
    JudgeState judge;
    std::vector<std::string> saved;
};

TEST_F(JudgeCheckTest, BothLayoutsLearnTheOwnAddressAndTheFormat) {
    EXPECT_EQ(CheckJudge(lab.Url("/azenv.php"), judge, 2), kJudgeUsable);
    // The own address is the one the judge page reported, that is, the loopback address the client
    // connected from.
    EXPECT_EQ(judge.ownAddress, kClientAddress);
    EXPECT_EQ(judge.formatFlag, 0);
    EXPECT_EQ(CheckJudge(lab.Url("/vntjudge.php"), judge, 2), kJudgeUsable);
    EXPECT_EQ(judge.ownAddress, kClientAddress);
    EXPECT_EQ(judge.formatFlag, 1);
}

// A foreign REMOTE_ADDR together with an X-Forwarded-For gives kJudgeBehindProxy. A page without
// judge variables is unusable and clears the own address.
TEST_F(JudgeCheckTest, FailuresOfTheCheck) {
    lab.SetPage("/behind.php", LabReply{200, "text/html", "REMOTE_ADDR = 192.0.2.5\nHTTP_X_FORWARDED_FOR = 10.0.0.2\n", false});
    lab.SetPage("/blank.php", LabReply{200, "text/html", "<html>nothing to see</html>", false});
    RefusingPort refusing;
    EXPECT_EQ(CheckJudge(lab.Url("/behind.php"), judge, 2), kJudgeBehindProxy);
    EXPECT_EQ(CheckJudge(lab.Url("/blank.php"), judge, 2), kJudgeUnusable);
    EXPECT_EQ(judge.ownAddress, "");
    // A marker, so the next check can show that a refused connection leaves the state as it was.
    judge.ownAddress = "kept";
    EXPECT_EQ(CheckJudge("http://127.0.0.9:" + std::to_string(refusing.Port()) + "/", judge, 2), kJudgeUnusable);
    EXPECT_EQ(judge.ownAddress, "kept") << "a page that never came changes nothing";
    // An empty URL is also unusable and raises no error of its own.
    EXPECT_EQ(CheckJudge("", judge, 2), kJudgeUnusable);
}

TEST_F(JudgeCheckTest, UpdateTakesTheFirstWorkingJudgeOfTheList) {
    // The lab's list: a judge that fails, then its two working judges, CR LF ended.
    EXPECT_EQ(UpdateJudge(settings, judge, WebConnection{}, RecordSaves()), 0);
    EXPECT_EQ(settings.ProxyJudge, lab.Url("/azenv.php"));
    EXPECT_EQ(saved, std::vector<std::string>{lab.Url("/azenv.php")});
    // The failing judge heads the list and was tried exactly once before the working one was
    // taken.
    EXPECT_EQ(lab.RequestCount("/nojudge.php"), 1);
}

// Every list here must give 1, leave ProxyJudge as it was, and make no save. The lists are: empty,
// no URL, an indented URL or a non-http scheme, bytes with an embedded NUL, and 200000 blank
// lines.
TEST_F(JudgeCheckTest, UpdateFailsOnUselessLists) {
    const std::string lists[] = {
        "",
        "no judges here\n",
        "  http://127.0.0.9/indented.php\nftp://127.0.0.9/azenv.php\n",
        std::string("\x00\xff\x01http://", 10),
        std::string(200000, '\n'),
    };
    for (const std::string& list : lists) {
        lab.SetPage("/proxyjudge.html", LabReply{200, "text/plain", list, false});
        settings.ProxyJudge = "unchanged";
        EXPECT_EQ(UpdateJudge(settings, judge, WebConnection{}, RecordSaves()), 1);
        EXPECT_EQ(settings.ProxyJudge, "unchanged");
    }
    EXPECT_TRUE(saved.empty());
    // An unreachable vendor site also gives 1.
    settings.VendorSite = "127.0.0.9:" + std::to_string(RefusingPort().Port());
    EXPECT_EQ(UpdateJudge(settings, judge, WebConnection{}, RecordSaves()), 1);
}

// A working configured judge is kept without asking for the list, and the layout is learned from
// it. A failing one is replaced from the list (azenv, layout 0). If the list itself fails, the
// result is non-zero.
TEST_F(JudgeCheckTest, EnsureFallsBackToTheListOnlyWhenNeeded) {
    settings.ProxyJudge = lab.Url("/vntjudge.php");
    EXPECT_EQ(EnsureJudge(settings, judge, WebConnection{}, RecordSaves()), 0);
    EXPECT_EQ(lab.RequestCount("/proxyjudge.html"), 0);
    EXPECT_EQ(judge.formatFlag, 1);

    settings.ProxyJudge = lab.Url("/gone.php");
    EXPECT_EQ(EnsureJudge(settings, judge, WebConnection{}, RecordSaves()), 0);
    EXPECT_EQ(settings.ProxyJudge, lab.Url("/azenv.php"));
    EXPECT_EQ(judge.formatFlag, 0);

    lab.SetPage("/proxyjudge.html", LabReply{404, "text/html", "gone", false});
    settings.ProxyJudge = lab.Url("/gone.php");
    EXPECT_NE(EnsureJudge(settings, judge, WebConnection{}, RecordSaves()), 0);
}

// The built-in list is used both when VendorSite is empty and when it names an unresolvable
// .example host. Entries are tried in order: the refused one, the one that is no judge, then
// vntjudge, which is taken and saved, so azenv is never reached.
TEST_F(JudgeCheckTest, WithoutAListServiceTheBuiltInJudgesStandIn) {
    // The lab still serves its judge list, so asking for it would show.
    RefusingPort refusing;
    const std::string down = "http://127.0.0.9:" + std::to_string(refusing.Port()) + "/azenv.php";
    const std::vector<std::string> builtIn = {down, lab.Url("/nojudge.php"), lab.Url("/vntjudge.php"),
                                              lab.Url("/azenv.php")};
    for (const char* site : {"", "www.vantor.example"}) {
        SCOPED_TRACE(site);
        settings.VendorSite = site;
        settings.ProxyJudge = down;
        saved.clear();
        EXPECT_EQ(EnsureJudge(settings, judge, WebConnection{}, RecordSaves(), builtIn), 0);
        EXPECT_EQ(settings.ProxyJudge, lab.Url("/vntjudge.php"));
        EXPECT_EQ(judge.formatFlag, 1);
        EXPECT_EQ(judge.ownAddress, kClientAddress);
        EXPECT_EQ(saved, std::vector<std::string>{lab.Url("/vntjudge.php")});
    }
    // /nojudge.php was asked once on each of the two loop passes.
    EXPECT_EQ(lab.RequestCount("/nojudge.php"), 2);
    EXPECT_EQ(lab.RequestCount("/proxyjudge.html"), 0);

    settings.ProxyJudge = down;
    saved.clear();
    // A built-in list with no working judge fails, leaves ProxyJudge unchanged and saves nothing.
    EXPECT_NE(EnsureJudge(settings, judge, WebConnection{}, RecordSaves(), {down, lab.Url("/nojudge.php")}), 0);
    EXPECT_EQ(settings.ProxyJudge, down);
    EXPECT_TRUE(saved.empty());
}

TEST(BuiltInJudges, ArePlainHttpJudgePages) {
    ASSERT_GE(BuiltInJudges().size(), 3u);
    for (const std::string& url : BuiltInJudges()) {
        EXPECT_EQ(url.compare(0, 7, "http://"), 0) << url;
        EXPECT_GT(JudgeHostOf(url).size(), 3u) << url;
    }
}

TEST_F(JudgeCheckTest, CancelEndsTheJudgePhase) {
    // The silent listener accepts connections but never answers, so only the cancel flag can end
    // the fetch early.
    int silent = lab.AddListener("127.0.0.9", 0, LabServer::Behaviour::kSilent);
    settings.ProxyJudge = "http://127.0.0.9:" + std::to_string(silent) + "/azenv.php";
    std::atomic<bool> cancel{false};
    WebConnection connection;
    connection.cancel = &cancel;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    auto started = std::chrono::steady_clock::now();
    // The flag set after 200 ms must end the call well inside 1600 ms. After the cancel, the list
    // must not be fetched.
    EXPECT_NE(EnsureJudge(settings, judge, connection, RecordSaves()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1600));
    stopper.join();
    EXPECT_EQ(lab.RequestCount("/proxyjudge.html"), 0);
}

}  // namespace
