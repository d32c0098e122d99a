/*
 * Drives whole test runs through RunBench, which joins the run controller with a lab server, a
 * host that records calls, a UI scripted with answers, and a proxy list. Each test adds proxies,
 * adjusts settings, starts one of TestAll, TestSelected, RetryTimeouts, Stop or Shutdown, and
 * waits for the busy flag to go back to idle. It then reads the log text, the host's call counts,
 * the UI's messages and questions, and the fields of the proxy records. The checks made before a
 * run (judge, speed target, https page, country database) are covered, along with retry passes,
 * the save timer and the open-file limit. The lab's request log shows which requests went through
 * which proxy.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/DescriptorLimit.h"
#include "probes/HttpsPageCheck.h"
#include "probes/RunLogText.h"
#include "probes/test_run_support.h"
#include "support/TestCa.h"

using namespace std::chrono_literals;

namespace {

// Returns the total seconds from the final summary line, or -1 when the log has no such line; the
// pattern requires the exact CRLF ending.
int TotalSecondsOf(const std::string& log) {
    std::smatch match;
    // The clock time is matched as three two-digit fields, and only the total is captured.
    std::regex total("Finished testing the proxies at \\d\\d:\\d\\d:\\d\\d \\(total (\\d+)s\\)\r\n");
    return std::regex_search(log, match, total) ? std::stoi(match[1]) : -1;
}

}  // namespace

// An empty list makes TestAll return true yet start nothing: the log is cleared and duplicates are
// removed once, but no progress timer starts and busy stays idle.
TEST(TestRunCommands, TestAllOnEmptyListClearsTheLogAndStartsNoRun) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    bench.ui.Log("old text\r\n");

    EXPECT_TRUE(bench.run.TestAll());

    EXPECT_EQ(bench.ui.ClearCount(), 1);
    EXPECT_EQ(bench.Log(), "");
    EXPECT_EQ(bench.host.Count("RemoveDuplicates"), 1);
    EXPECT_EQ(bench.host.Count("StartProgressTimer"), 0);
    EXPECT_EQ(bench.busy.load(), kBusyIdle);
}

TEST(TestRunCommands, WithoutATestItemShowsTheMessageAndStartsNoRun) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    bench.AddGoodProxy();
    // The chained assignments set every test item to 0.
    bench.settings.TestDelay = bench.settings.TestAnon = bench.settings.TestCountry = 0;
    bench.settings.TestSSL = bench.settings.TestEmail = 0;

    bench.run.TestAll();

    ASSERT_EQ(bench.ui.Messages().size(), 1u);
    EXPECT_EQ(bench.ui.Messages()[0], "You must select at least one test item in the setting dialog.");
    EXPECT_EQ(bench.busy.load(), kBusyIdle);
    EXPECT_EQ(bench.host.Count("StartProgressTimer"), 0);
    // The absence of any judge request shows the refusal comes before any network work.
    EXPECT_EQ(bench.lab.RequestCount("/azenv.php"), 0);
}

TEST(TestRunCommands, AnUnusableHttpsUrlOrMailServerIsRefusedAndStartsNoRun) {
    struct Case {
        int ssl, email;
        const char* url;
        const char* mailHost;
        const char* message;
    };
    // An http URL, or one with no scheme, is refused while TestSSL is on, and a mail host holding
    // CR/LF or an empty one is refused while TestEmail is on; the third case's URL is never read
    // because TestSSL is 0.
    const Case cases[] = {
        {1, 0, "http://www.wikipedia.org/", "x", kHttpsUrlRefusedText},
        {1, 1, "www.wikipedia.org", "127.0.0.9", kHttpsUrlRefusedText},
        {0, 1, "not looked at", "mail\r\nhost", kMailHostRefusedText},
        {1, 1, "https://127.0.0.9:1/", "", kMailHostRefusedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh bench for each case keeps messages and counts from one case out of the next.
        RunBench bench;
        ASSERT_TRUE(bench.started);
        bench.AddGoodProxy();
        bench.settings.TestSSL = c.ssl;
        bench.settings.TestEmail = c.email;
        bench.settings.TestSSLUrl = c.url;
        bench.settings.TestEmailHost = c.mailHost;
        bench.run.TestAll();
        ASSERT_EQ(bench.ui.Messages().size(), 1u);
        EXPECT_EQ(bench.ui.Messages()[0], c.message);
        EXPECT_EQ(bench.busy.load(), kBusyIdle);
        EXPECT_EQ(bench.host.Count("StartProgressTimer"), 0);
    }
}

// The https page is fetched directly before any proxy: a page that fails
// there is told with its reason instead of making every proxy fail or look
// as if it intercepted.
TEST(TestRunChecksHttpsPage, APageThatFailsDirectlyIsToldBeforeAnyProxy) {
    // Only the first authority is trusted, so a site certificate from the stranger cannot verify.
    TestCa trusted("Vantor test authority");
    TestCa stranger("Nobody's authority");
    ASSERT_TRUE(trusted.Ok() && stranger.Ok());
    trusted.TrustThroughEnvironment();
    struct Case {
        const char* what;
        bool trustedSite;
        bool listening;
        const char* keyword;
        bool stopAnswer;
        std::string problem;  // "" when the page passes
    };
    // stopAnswer is the queued reply to the stop question; the passing case never asks that
    // question, so its answer stays unused.
    const Case cases[] = {
        {"a page that verifies", true, true, LabServer::kTlsKeyword, false, ""},
        {"a certificate that does not verify", false, true, LabServer::kTlsKeyword, false,
         "its certificate does not verify (unable to get local issuer certificate)"},
        {"a page without the keyword", true, true, "not on the page", true,
         "it does not answer with a page that holds the keyword \"not on the page\""},
        {"nothing listening", true, false, LabServer::kTlsKeyword, true, "it cannot be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunBench bench;
        ASSERT_TRUE(bench.started);
        bench.AddGoodProxy();
        // The refusing port exists in every case but is used only when nothing should be
        // listening.
        RefusingPort refusing(bench.lab.Address());
        // The site certificate names the lab's address, so the issuing authority alone decides
        // whether it verifies.
        const TestCa::Issued site = (c.trustedSite ? trusted : stranger).Issue({bench.lab.Address()});
        const int port = c.listening ? bench.lab.AddTlsListener(bench.lab.Address(), 0, site.certFile, site.keyFile)
                                     : refusing.Port();
        bench.settings.TestAnon = 0;
        bench.settings.TestSSL = 1;
        bench.settings.TestSSLUrl = "https://" + bench.lab.Address() + ":" + std::to_string(port) + "/tls.html";
        bench.settings.TestSSLKeyword = c.keyword;
        bench.ui.QueueAnswer(c.stopAnswer);  // "Would you like to stop testing now?"
        ASSERT_TRUE(bench.run.TestAll());
        ASSERT_TRUE(bench.WaitIdle());
        bench.run.Shutdown();
        const std::string log = bench.Log();
        // The expected text is built with HttpsPageProblemText from the URL and the case's reason.
        const std::string told = HttpsPageProblemText(bench.settings.TestSSLUrl, c.problem);
        if (c.problem.empty()) {
            EXPECT_EQ(log.find("fails without a proxy"), std::string::npos) << log;
            EXPECT_TRUE(bench.ui.Questions().empty());
            continue;
        }
        EXPECT_NE(log.find(told), std::string::npos) << log;
        ASSERT_EQ(bench.ui.Questions().size(), 1u);
        // The question is the problem text followed by the stop question.
        EXPECT_EQ(bench.ui.Questions()[0], told + kStopNowQuestion);
        if (c.stopAnswer) {
            EXPECT_NE(log.find(kNetworkStopText), std::string::npos) << log;
            // Stopping here leaves the proxy untested.
            EXPECT_EQ(bench.list.view[0]->status, kStatusUnknown);
        } else {
            // The run goes on without the https item: no proxy is marked by it.
            EXPECT_NE(log.find(kHttpsItemLeftOutText), std::string::npos) << log;
            EXPECT_EQ(bench.list.view[0]->https, kNotKnown);
            // The proxy still counts as good through the remaining items.
            EXPECT_EQ(bench.list.view[0]->status, kStatusGood);
        }
    }
}

TEST(TestRunCommands, ARunIsRefusedWhileBusyAndStopWhileIdle) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    bench.AddGoodProxy();
    // Stop on an idle run reports false.
    EXPECT_FALSE(bench.run.Stop());

    // Any non-idle busy value blocks every command, and a refused command changes nothing: the log
    // is not cleared and busy keeps the value it was given.
    bench.busy = kBusyStopping;  // e.g. a list download
    EXPECT_FALSE(bench.run.TestAll());
    EXPECT_FALSE(bench.run.TestSelected({0}));
    EXPECT_FALSE(bench.run.RetryTimeouts());
    EXPECT_FALSE(bench.run.Stop());
    EXPECT_EQ(bench.ui.ClearCount(), 0);
    EXPECT_EQ(bench.busy.load(), kBusyStopping);
}

TEST(TestRunCommands, TestSelectedWithRowsOutsideTheListOnlyRefreshes) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    bench.AddGoodProxy();

    // Rows 5 and -1 both lie outside the one-row list, so nothing is tested and only a status
    // refresh is scheduled.
    EXPECT_TRUE(bench.run.TestSelected({5, -1}));

    EXPECT_EQ(bench.ui.ClearCount(), 0);
    EXPECT_EQ(bench.host.Count("ScheduleStatusRefresh"), 1);
    EXPECT_EQ(bench.busy.load(), kBusyIdle);
}

// A whole run: the head, the judge line, the results per proxy, the summary,
// and the end of the run.
TEST(TestRunPass, AWholeListRunRecordsEveryProxyAndEndsWithTheSummary) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    CProxyRecord* good1 = bench.AddGoodProxy();
    RefusingPort refusing(bench.lab.Address());
    CProxyRecord* dead = bench.AddProxy(bench.lab.Address(), refusing.Port());
    CProxyRecord* good2 = bench.AddGoodProxy();
    // The head reports the setting, 7 threads, even though only three proxies are in the list.
    bench.settings.MaxThread = 7;
    bench.settings.Timeout = 2;
    // AutoSort makes the whole-list run call SortBySpeed once at its end.
    bench.settings.AutoSort = 1;

    // No rows selected: the same as Test All.
    ASSERT_TRUE(bench.run.TestSelected({}));
    EXPECT_EQ(bench.busy.load(), kBusyTesting);
    ASSERT_TRUE(bench.WaitIdle());
    bench.run.Shutdown();

    const std::string log = bench.Log();
    const std::string head = "Proxies to be tested: 3, Threads: 7, Timeout: 2s\r\nTest items: speed, anonymity\r\n"
                             "Started testing the proxy list at ";
    // rfind from position 0 checks that the log starts with the head.
    EXPECT_EQ(log.rfind(head, 0), 0u) << log;
    EXPECT_NE(log.find("Proxyjudge: " + bench.settings.ProxyJudge + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(Occurrences(log, "Verifying all the proxies in the list...\r\n"), 1) << log;
    EXPECT_GE(TotalSecondsOf(log), 0) << log;
    // The lab answers with the client's own address, so its proxies are transparent.
    EXPECT_NE(log.find(")\r\nWorking Proxies: 2, Anonymous Proxies: 0\r\n"), std::string::npos) << log;
    // A run without retries never closes a round.
    EXPECT_EQ(log.find("This round of testing is finished at "), std::string::npos);

    for (CProxyRecord* good : {good1, good2}) {
        EXPECT_GT(good->latency, -1) << good->AddressText();
        // Level 3 is what a transparent proxy gets here.
        EXPECT_EQ(good->anonymity, 3);
        EXPECT_EQ(good->status, kStatusGood);
    }
    EXPECT_EQ(dead->latency, -1);
    EXPECT_EQ(dead->anonymity, -1);
    EXPECT_EQ(dead->status, kStatusBad);
    EXPECT_EQ(bench.list.working.load(), 2);

    EXPECT_EQ(bench.host.Count("SortBySpeed"), 1);
    EXPECT_EQ(bench.host.Count("SaveListFile"), 1);
    EXPECT_EQ(bench.host.Count("RebuildSwitchList"), 1);
    EXPECT_EQ(bench.host.Count("Balloon:Checking proxies is finished."), 1);
    EXPECT_EQ(bench.host.Count("StopProgressTimer"), 1);
    EXPECT_EQ(bench.host.Count("RunSystemCheck"), 0);
    EXPECT_TRUE(bench.list.queue.empty());
    // LastTested is stamped with the date and the time to the second.
    EXPECT_TRUE(std::regex_match(bench.run.LastTested(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << bench.run.LastTested();
    // Workers may finish in any order, so the reported rows are sorted before they are compared.
    std::vector<int> rows = bench.host.Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));
}

TEST(TestRunPass, StartsOnlyAsManyWorkersAsThereAreProxiesToHandOut) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    for (int i = 0; i < 5; ++i) bench.AddSilentProxy();
    bench.settings.MaxThread = 20;
    bench.settings.Timeout = 2;
    bench.settings.TestAnon = 0;

    // With 20 threads allowed, only five workers are expected, one for each proxy.
    EXPECT_EQ(bench.TestAllCountingWorkers(), 5);
}

TEST(TestRunPass, OneWorkerTestsTheQueueStrictlyInOrder) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    std::vector<int> ports;
    // The ports are read from each record in list order, and atoi is needed because the record
    // holds its port as text.
    for (int i = 0; i < 5; ++i) ports.push_back(std::atoi(bench.AddGoodProxy()->port));
    bench.settings.MaxThread = 1;

    bench.run.TestAll();
    ASSERT_TRUE(bench.WaitIdle());

    EXPECT_EQ(bench.host.Rows(), (std::vector<int>{0, 1, 2, 3, 4}));
    std::vector<int> speedOrder;
    std::vector<int> judgeOrder;
    for (const LabRequest& request : bench.lab.Requests()) {
        if (request.target.rfind("http://", 0) != 0 || request.listenerPort == bench.lab.Port()) continue;
        (request.path == "/azenv.php" ? judgeOrder : speedOrder).push_back(request.listenerPort);
    }
    // Both the speed and the judge requests arrive in list order, so a single worker takes the
    // proxies one at a time from the front.
    EXPECT_EQ(speedOrder, ports);
    EXPECT_EQ(judgeOrder, ports);
}

TEST(TestRunPass, TestSelectedChecksOnlyTheChosenRowsAndKeepsTheOtherCounts) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    CProxyRecord* untouched = bench.AddGoodProxy();
    CProxyRecord* chosen = bench.AddGoodProxy();
    untouched->latency = 77;
    untouched->anonymity = 1;
    untouched->status = kStatusGood;
    chosen->anonymity = 2;
    chosen->status = kStatusGood;
    // The counters are preset as if both proxies had already been counted as working and
    // anonymous.
    bench.list.working = 2;
    bench.list.anonymous = 2;
    bench.settings.RetryTimes = 3;

    bench.run.TestSelected({1});
    ASSERT_TRUE(bench.WaitIdle());
    bench.run.Shutdown();

    const std::string log = bench.Log();
    EXPECT_NE(log.find("Proxies to be tested: 1, "), std::string::npos) << log;
    EXPECT_NE(log.find("Verifying the selected proxies in the list...\r\n"), std::string::npos) << log;
    // The chosen record's old level no longer counts; the untouched one's does.
    EXPECT_NE(log.find("Working Proxies: 2, Anonymous Proxies: 1\r\n"), std::string::npos) << log;
    EXPECT_EQ(untouched->latency, 77);
    // The counts start at working 2 and anonymous 2; the chosen record's old level 2 leaves the
    // count and its new level 3 is transparent, so anonymous falls to 1 while working stays 2.
    EXPECT_EQ(chosen->anonymity, 3);
    EXPECT_EQ(bench.host.Rows(), std::vector<int>{1});
    EXPECT_EQ(bench.host.Count("SortBySpeed"), 0);  // only whole-list runs sort
}

TEST(TestRunRetry, RetriesTheTimedOutProxiesUpToRetryTimesPasses) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    bench.AddGoodProxy();
    CProxyRecord* silent1 = bench.AddSilentProxy();
    bench.AddGoodProxy();
    CProxyRecord* silent2 = bench.AddSilentProxy();
    // Two silent proxies sit among the good ones, with two retries allowed and a one-second limit.
    bench.settings.RetryTimes = 2;
    bench.settings.Timeout = 1;

    bench.run.TestAll();
    ASSERT_TRUE(bench.WaitIdle(60s));
    bench.run.Shutdown();

    const std::string log = bench.Log();
    // Each retry pass announces the two timed-out proxies and closes a round, and the final
    // summary comes once, after the last round line.
    EXPECT_EQ(Occurrences(log, "This round of testing is finished at "), 2) << log;
    EXPECT_EQ(Occurrences(log, "Retrying the 2 timeout proxies...\r\n"), 2) << log;
    EXPECT_EQ(Occurrences(log, "Finished testing the proxies at "), 1) << log;
    EXPECT_GT(log.find("Finished testing the proxies at "), log.rfind("This round of testing is finished at "));
    // Only the first pass logs its head and the verifying line.
    EXPECT_EQ(Occurrences(log, "Started testing the proxy list at "), 1);
    EXPECT_EQ(Occurrences(log, "Verifying all the proxies in the list...\r\n"), 1);
    // Three passes of at least one time limit each, counted from the first.
    EXPECT_GE(TotalSecondsOf(log), 2) << log;
    EXPECT_EQ(bench.host.Count("Balloon:Checking proxies is finished."), 1);
    EXPECT_EQ(bench.host.Count("SaveListFile"), 1);
    EXPECT_EQ(silent1->status, kStatusBad);
    EXPECT_EQ(silent2->status, kStatusBad);
    // The retry state is reset once the run is over.
    EXPECT_EQ(bench.run.RetryCounter(), 0);
    EXPECT_FALSE(bench.run.RetryMode());
}

TEST(TestRunRetry, ARunWithoutFailuresEndsAfterTheFirstPass) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    bench.AddGoodProxy();
    bench.AddGoodProxy();
    bench.settings.RetryTimes = 1;

    bench.run.TestAll();
    ASSERT_TRUE(bench.WaitIdle());
    bench.run.Shutdown();

    // The round is closed, but nothing is left to retry.
    const std::string log = bench.Log();
    EXPECT_EQ(Occurrences(log, "This round of testing is finished at "), 1) << log;
    EXPECT_EQ(log.find("Retrying"), std::string::npos) << log;
    EXPECT_EQ(Occurrences(log, "Finished testing the proxies at "), 1) << log;
    EXPECT_EQ(Occurrences(log, "Proxyjudge: "), 1) << log;
}

TEST(TestRunRetry, TheRetryCommandTestsOnlyBadAndUnknownProxiesOnce) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    // good is known good and silent is known bad, while the third has never been tested, so two
    // records qualify for the retry.
    CProxyRecord* good = bench.AddGoodProxy();
    CProxyRecord* silent = bench.AddSilentProxy();
    CProxyRecord* unknown = bench.AddGoodProxy();
    good->status = kStatusGood;
    good->latency = 55;
    silent->status = kStatusBad;
    bench.settings.RetryTimes = 2;

    bench.run.RetryTimeouts();
    ASSERT_TRUE(bench.WaitIdle());
    bench.run.Shutdown();

    const std::string log = bench.Log();
    // The retry command's log starts at its own retry line, with no head, no verifying line and no
    // round close.
    EXPECT_EQ(log.rfind("Retrying the 2 timeout proxies...\r\n", 0), 0u) << log;
    EXPECT_EQ(log.find("Started testing the proxy list at "), std::string::npos);
    EXPECT_EQ(log.find("Verifying"), std::string::npos);
    EXPECT_EQ(log.find("This round of testing is finished at "), std::string::npos);
    EXPECT_EQ(Occurrences(log, "Finished testing the proxies at "), 1);
    // The good proxy is not tested again, so its latency stays 55.
    EXPECT_EQ(good->latency, 55);
    EXPECT_EQ(unknown->status, kStatusGood);
    EXPECT_EQ(silent->status, kStatusBad);
}

TEST(TestRunStop, StopEndsTheRunAtOnceWithoutRetryOrBalloonAndStillSaves) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    CProxyRecord* good = bench.AddGoodProxy();
    std::vector<CProxyRecord*> silent;
    for (int i = 0; i < 3; ++i) silent.push_back(bench.AddSilentProxy());
    // Latency 999 is preset so that the -2 read after the stop shows the record was reset rather
    // than left as it was.
    for (CProxyRecord* record : silent) record->latency = 999;
    bench.settings.MaxThread = 4;
    bench.settings.Timeout = 20;
    bench.settings.RetryTimes = 2;

    bench.run.TestAll();
    // Every record handed out (the last at 75%), the good one done.
    ASSERT_TRUE(WaitFor([&] { return bench.run.Progress() == 75 && !bench.host.Rows().empty(); }, 10s));
    ASSERT_TRUE(bench.run.Stop());
    EXPECT_TRUE(bench.run.StopRequested());
    // Far sooner than the 20-second time limit the workers wait on.
    ASSERT_TRUE(bench.WaitIdle(8s));
    // StopRequested clears by itself shortly after the run goes idle.
    ASSERT_TRUE(WaitFor([&] { return !bench.run.StopRequested(); }, 2s));

    const std::string log = bench.Log();
    EXPECT_EQ(Occurrences(log, "User stopped testing at "), 1) << log;
    EXPECT_NE(log.find(" (total "), std::string::npos);
    EXPECT_NE(log.find("Working Proxies: 1, Anonymous Proxies: 0\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("This round of testing is finished at "), std::string::npos);
    EXPECT_EQ(log.find("Finished testing"), std::string::npos);
    EXPECT_EQ(bench.host.Count("Balloon:Checking proxies is finished."), 0);
    EXPECT_EQ(bench.host.Count("SaveListFile"), 1);
    // The stop also ends the automatic refresh.
    EXPECT_EQ(bench.host.Count("StopAutoRefresh"), 1);
    EXPECT_TRUE(bench.list.queue.empty());
    EXPECT_EQ(good->status, kStatusGood);
    // A probe broken off by the stop leaves its record untested, not dead.
    for (CProxyRecord* record : silent) {
        EXPECT_EQ(record->latency, -2);
        EXPECT_EQ(record->status, kStatusUnknown);
    }

    // The next run starts normally.
    bench.settings.Timeout = 1;
    bench.settings.RetryTimes = 0;
    // Testing a single row shows the stop left no state behind that would refuse the next command.
    EXPECT_TRUE(bench.run.TestSelected({0}));
    ASSERT_TRUE(bench.WaitIdle());
    EXPECT_TRUE(WaitFor([&] { return Occurrences(bench.Log(), "Finished testing the proxies at ") == 1; }, 2s));
}

TEST(TestRunStop, ShutdownWhileHundredsOfProxiesHangEndsQuicklyAndKeepsTheResults) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    CProxyRecord* good1 = bench.AddGoodProxy();
    CProxyRecord* good2 = bench.AddGoodProxy();
    for (int i = 0; i < 200; ++i) bench.AddSilentProxy();
    // MaxThread lies above the 202 proxies, so each proxy can get a worker at once.
    bench.settings.MaxThread = 300;
    bench.settings.Timeout = 30;

    bench.run.TestAll();
    // At least 20 workers must be running and both good rows reported before the shutdown.
    ASSERT_TRUE(WaitFor([&] { return bench.run.WorkerCount() >= 20 && bench.host.Rows().size() >= 2; }, 20s));
    auto started = std::chrono::steady_clock::now();
    bench.run.Shutdown();
    auto took = std::chrono::steady_clock::now() - started;

    // A hang would last the 30-second time limit.
    EXPECT_LT(took, 10s);
    // Shutdown returns only once no worker is left.
    EXPECT_EQ(bench.run.WorkerCount(), 0);
    EXPECT_EQ(good1->status, kStatusGood);
    EXPECT_EQ(good2->status, kStatusGood);
    EXPECT_EQ(bench.host.Count("SaveListFile"), 1);
    EXPECT_NE(bench.Log().find("User stopped testing at "), std::string::npos);
    // After Shutdown, TestAll is refused.
    EXPECT_FALSE(bench.run.TestAll());
}

// The judge and the speed target are checked directly before the workers
// start; when one cannot be reached the user decides.
struct CheckFailure {
    const char* name;
    bool judge;        // the judge fails, else the speed target
    bool stopTesting;  // the answer to the question
    // A non-zero ProxyOption leads, after a stop, to a second question that offers a direct
    // connection.
    int proxyOption;
};

// Gives gtest the case name for its failure messages instead of the struct's bytes.
void PrintTo(const CheckFailure& c, std::ostream* out) { *out << c.name; }

class TestRunChecks : public ::testing::TestWithParam<CheckFailure> {};

TEST_P(TestRunChecks, TheUserDecidesWhetherToGoOn) {
    const CheckFailure c = GetParam();
    RunBench bench;
    ASSERT_TRUE(bench.started);
    CProxyRecord* proxy = bench.AddGoodProxy();
    RefusingPort refusing(bench.lab.Address());
    bench.settings.ProxyOption = c.proxyOption;
    // ProxyDownload names the lab, so the list pages set below are the ones served.
    bench.settings.ProxyDownload = bench.lab.HostPort();
    std::string lines;
    if (c.judge) {
        // The judge points at a refusing port and the judge list page offers no replacement, so
        // the judge check fails.
        bench.settings.ProxyJudge = "http://" + bench.lab.Address() + ":" + std::to_string(refusing.Port()) + "/azenv.php";
        bench.lab.SetPage("/proxyjudge.html", LabReply{200, "text/html", "no judges today\r\n"});
        lines = "VNT may not be able to access the Internet.\r\nYou can close your Firewall and try again.\r\n";
    } else {
        bench.settings.TestAnon = 0;
        // With anonymity off the judge is not needed, and the unparseable pair page makes the
        // speed target check fail.
        bench.lab.SetPage("/check_against.html", LabReply{200, "text/html", "nothing to check against\r\n"});
        lines = "VNT may not be able to access the Internet.\r\nAll the proxies may be regarded as dead.\r\n";
    }
    // The first answer replies to the stop question; the second, true, is there for the
    // direct-connection question.
    bench.ui.QueueAnswer(c.stopTesting);
    bench.ui.QueueAnswer(true);

    bench.run.TestAll();
    ASSERT_TRUE(bench.WaitIdle());
    bench.run.Shutdown();

    const std::string log = bench.Log();
    EXPECT_NE(log.find(lines), std::string::npos) << log;
    std::vector<std::string> questions = bench.ui.Questions();
    ASSERT_GE(questions.size(), 1u);
    EXPECT_EQ(questions[0], lines + "\r\nWould you like to stop testing now?");
    if (c.stopTesting) {
        const char* stopped = c.judge ? "User stopped testing because of the proxyjudge error.\r\n"
                                      : "User stopped testing because of the network error.\r\n";
        EXPECT_NE(log.find(stopped), std::string::npos) << log;
        EXPECT_EQ(log.find("Verifying"), std::string::npos);
        // Stopping here tests no proxy and saves nothing.
        EXPECT_TRUE(bench.host.Rows().empty());
        EXPECT_EQ(bench.host.Count("SaveListFile"), 0);
        EXPECT_EQ(bench.host.Count("StopProgressTimer"), 1);
        EXPECT_EQ(proxy->status, kStatusUnknown);
        if (c.proxyOption != 0) {
            ASSERT_EQ(questions.size(), 2u);
            EXPECT_EQ(questions[1], "There may be problem in your network setting. You may need to set it using "
                                    "direct connection. Would you like to change it?");
            EXPECT_EQ(bench.host.Count("OpenDownloadConnectionPage"), 1);
        } else {
            EXPECT_EQ(questions.size(), 1u);
        }
    } else {
        EXPECT_EQ(questions.size(), 1u);
        EXPECT_NE(log.find("Finished testing the proxies at "), std::string::npos) << log;
        EXPECT_EQ(bench.host.Rows(), std::vector<int>{0});
    }
    // Going on after a judge failure switches the session to speed only: anonymity off, speed on,
    // no judge line in the log, and the anonymity field left at -2.
    if (c.judge && !c.stopTesting) {
        // Speed only, for the rest of the session.
        EXPECT_EQ(bench.host.Count("UseSpeedTestOnly"), 1);
        EXPECT_EQ(bench.settings.TestAnon, 0);
        EXPECT_EQ(bench.settings.TestDelay, 1);
        EXPECT_EQ(log.find("Proxyjudge: "), std::string::npos);
        EXPECT_GT(proxy->latency, -1);
        EXPECT_EQ(proxy->anonymity, -2);
        EXPECT_EQ(proxy->status, kStatusGood);
    }
}

// The name field becomes each instance's test name.
INSTANTIATE_TEST_SUITE_P(
    Failures, TestRunChecks,
    ::testing::Values(CheckFailure{"JudgeGoOnSpeedOnly", true, false, 0}, CheckFailure{"JudgeStop", true, true, 0},
                      CheckFailure{"JudgeStopOffersDirect", true, true, 2},
                      CheckFailure{"SpeedTargetGoOn", false, false, 0}, CheckFailure{"SpeedTargetStop", false, true, 0},
                      CheckFailure{"SpeedTargetStopOffersDirect", false, true, 2}),
    [](const ::testing::TestParamInfo<CheckFailure>& info) { return std::string(info.param.name); });

// The judge update replaces an unreachable judge with the first usable one
// of the vendor's list; the proxies are then asked for that judge, with its
// host.
TEST(TestRunChecksJudge, AReplacedJudgeIsSavedAndUsedWithItsOwnHost) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    RefusingPort refusing(bench.lab.Address());
    // The judge starts out unreachable, and the replacement expected below is the lab's own
    // /azenv.php.
    bench.settings.ProxyJudge = "http://" + bench.lab.Address() + ":" + std::to_string(refusing.Port()) + "/azenv.php";
    CProxyRecord* proxy = bench.AddGoodProxy();

    bench.run.TestAll();
    ASSERT_TRUE(bench.WaitIdle());
    bench.run.Shutdown();

    const std::string judge = bench.lab.Url("/azenv.php");
    EXPECT_EQ(bench.host.Count("SaveNewJudge:" + judge), 1);
    EXPECT_NE(bench.Log().find("Proxyjudge: " + judge + "\r\n"), std::string::npos) << bench.Log();
    EXPECT_EQ(proxy->anonymity, 3);
    std::vector<std::string> hosts;  // of the judge requests sent through the proxy
    for (const LabRequest& request : bench.lab.Requests()) {
        // Only requests for the absolute judge URL are kept, and the Host header of each is
        // collected.
        if (request.target != judge) continue;
        for (const auto& [name, value] : request.headers) {
            if (name == "Host") hosts.push_back(value);
        }
    }
    // Exactly one judge request went through the proxy, and its Host is the judge's host:port.
    EXPECT_EQ(hosts, std::vector<std::string>{bench.lab.HostPort()});
}

TEST(TestRunChecksCountry, AnUnusableCountryDatabaseDropsTheCountryItem) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    bench.AddGoodProxy();
    bench.settings.TestCountry = 1;
    // The host reports the country database as unusable, so the run warns once, switches
    // TestCountry off and goes on without that item.
    bench.host.countryDatabaseOk = false;

    bench.run.TestAll();
    ASSERT_TRUE(bench.WaitIdle());
    bench.run.Shutdown();

    ASSERT_EQ(bench.ui.Messages().size(), 1u);
    EXPECT_EQ(bench.ui.Messages()[0], "Your ip2country.dat is error. VNT cannot detect the country of proxies.");
    EXPECT_EQ(bench.settings.TestCountry, 0);
    EXPECT_NE(bench.Log().find("Test items: speed, anonymity\r\n"), std::string::npos);
    EXPECT_NE(bench.Log().find("Finished testing the proxies at "), std::string::npos);
}

TEST(TestRunTimer, EveryHundredAndEightyFirstTickSavesTheList) {
    RunBench bench;
    // The first 180 ticks save nothing and the 181st saves; the next save comes 181 ticks later,
    // so the count starts over after each save.
    for (int i = 0; i < 180; ++i) bench.run.OnTimer1Tick();
    EXPECT_EQ(bench.host.Count("SaveListFile"), 0);
    bench.run.OnTimer1Tick();
    EXPECT_EQ(bench.host.Count("SaveListFile"), 1);
    for (int i = 0; i < 181; ++i) bench.run.OnTimer1Tick();
    EXPECT_EQ(bench.host.Count("SaveListFile"), 2);
}

// The judge check cannot be broken off, but a stop that comes during it must
// not wipe the results of the last test: the pass ends before the records
// are reset.
TEST(TestRunStop, AStopDuringTheJudgeCheckKeepsTheLastResults) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    // A silent judge keeps the judge check waiting, and the stop arrives 300 ms in, while the
    // check still waits.
    int silentJudge = bench.lab.AddListener(bench.lab.Address(), 0, LabServer::Behaviour::kSilent);
    bench.settings.ProxyJudge = "http://" + bench.lab.Address() + ":" + std::to_string(silentJudge) + "/azenv.php";
    CProxyRecord* proxy = bench.AddGoodProxy();
    proxy->latency = 123;
    proxy->anonymity = 1;
    proxy->status = kStatusGood;

    bench.run.TestAll();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(bench.run.Stop());
    // The 60 seconds leave room for the judge check, which cannot be broken off.
    ASSERT_TRUE(bench.WaitIdle(60s));
    bench.run.Shutdown();

    EXPECT_EQ(proxy->latency, 123);
    EXPECT_EQ(proxy->anonymity, 1);
    EXPECT_EQ(proxy->status, kStatusGood);
    EXPECT_TRUE(bench.host.Rows().empty());
    EXPECT_NE(bench.Log().find("User stopped testing at "), std::string::npos) << bench.Log();
    EXPECT_EQ(bench.Log().find("Verifying"), std::string::npos);
    EXPECT_EQ(bench.Log().find("VNT may not be able"), std::string::npos) << "a stop is no network failure";
    // The list is still saved once.
    EXPECT_EQ(bench.host.Count("SaveListFile"), 1);
}

namespace {

// Counts the entries of /proc/self/fd, one per open descriptor, including the descriptor held
// while the directory is read.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Lowers the soft open-file limit for one test and puts it back after.
struct LoweredDescriptorLimit {
    explicit LoweredDescriptorLimit(rlim_t soft) {
        // The full limit is saved first so the destructor can restore it, and only the soft value
        // is lowered.
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = soft;
        // ok reports whether setrlimit accepted the new value; a soft value above the hard limit
        // is refused.
        ok = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~LoweredDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
    rlimit saved{};
    bool ok = false;
};

}  // namespace

// A soft limit short of MaxThread: fewer workers, said once, and no proxy
// is taken for dead for want of a socket.
TEST(TestRunPass, AShortOpenFileLimitStartsFewerWorkersAndMarksNoProxyBad) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    for (int i = 0; i < 8; ++i) bench.AddGoodProxy();
    bench.settings.MaxThread = 50;
    bench.settings.TestAnon = 0;
    bench.settings.CheckSystem = 0;
    // Four workers' sockets and the lab's four accepted ones fit beside what
    // the process holds now.
    const int open = OpenDescriptors();
    ASSERT_LT(open, 40);
    // The soft limit is the program's reserve plus four.
    LoweredDescriptorLimit limit(kDescriptorsForProgram + 4);
    ASSERT_TRUE(limit.ok);

    for (int pass = 0; pass < 2; ++pass) {
        // With 50 threads asked for, at most four workers start in each pass.
        EXPECT_LE(bench.TestAllCountingWorkers(), 4);
        for (CProxyRecord* record : bench.list.view) EXPECT_EQ(record->status, kStatusGood) << record->AddressText();
        // Said in the first run only (each run starts with a clean log).
        EXPECT_EQ(Occurrences(bench.Log(), DescriptorLimitText(kDescriptorsForProgram + 4, 50, 4)), pass == 0 ? 1 : 0)
            << bench.Log();
    }
    bench.run.Shutdown();
    // The system check follows each run while the limit stays short.
    EXPECT_EQ(bench.host.Count("RunSystemCheck"), 2);
}

TEST(TestRunPass, TheSystemCheckFollowsARunOnlyWhenTheLimitIsShortAndNotSwitchedOff) {
    RunBench bench;
    ASSERT_TRUE(bench.started);
    bench.AddGoodProxy();
    bench.settings.MaxThread = 5;
    bench.settings.TestAnon = 0;
    bench.settings.CheckSystem = 0;
    // The current limit must cover five workers, or the first run would already call for a system
    // check.
    ASSERT_TRUE(DescriptorLimitCovers(DescriptorSoftLimit(), 5));
    bench.run.TestAll();
    ASSERT_TRUE(bench.WaitIdle());
    EXPECT_EQ(bench.host.Count("RunSystemCheck"), 0);

    // With the limit lowered to the reserve plus two and CheckSystem set to 1, no system check
    // follows, unlike the runs with 0 in the test above.
    LoweredDescriptorLimit limit(kDescriptorsForProgram + 2);
    ASSERT_TRUE(limit.ok);
    bench.settings.CheckSystem = 1;
    bench.run.TestAll();
    ASSERT_TRUE(bench.WaitIdle());
    EXPECT_EQ(bench.host.Count("RunSystemCheck"), 0);
    bench.run.Shutdown();
}
