/*
 * Runs Test All on one bench against five real proxies and two dead ones. The farm's proxies are
 * added in the order of the expected list, so real[i], expected[i] and farm.At(i) all refer to the
 * same proxy. The whole run is repeated for two judge pages on the same records. After each pass,
 * every real proxy must be good with its expected level, both dead ones bad with -1 results, and
 * the log must hold a matching summary line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probes/test_run_support.h"
#include "support/ProxyFarm.h"

using namespace std::chrono_literals;

// A whole run through real squid and tinyproxy on loopback, with the lab as
// judge and speed page, and two dead proxies beside them.  Each proxy sends
// from its own loopback address, so the judge sees it and not us.
TEST(TestRunRealProxies, EveryProxyGetsItsLatencyAndLevelInBothJudgeLayouts) {
    // Both programs are needed for the farm's kinds, so the test is skipped rather than failed
    // when either is absent.
    if (!HaveProgram("/usr/sbin/squid") || !HaveProgram("/usr/bin/tinyproxy"))
        GTEST_SKIP() << "squid or tinyproxy is not installed";

    struct Expected {
        ProxyKind kind;
        int level;
    };
    // Entries are index-matched to the farm and to real, so changing their order changes which
    // proxy each level is checked against.
    const std::vector<Expected> expected = {
        {ProxyKind::kSquid, 3},                 // X-Forwarded-For carries our address
        {ProxyKind::kSquidForwardedForOff, 2},  // X-Forwarded-For: unknown
        {ProxyKind::kSquidHidden, 1},
        {ProxyKind::kTinyproxy, 2},  // Via
        {ProxyKind::kTinyproxyNoVia, 1},
    };
    std::vector<ProxyKind> kinds;
    for (const Expected& e : expected) kinds.push_back(e.kind);
    ProxyFarm farm(kinds, 40);
    ASSERT_TRUE(farm.Start()) << farm.Diagnostics();

    RunBench bench;
    ASSERT_TRUE(bench.started);
    std::vector<CProxyRecord*> real;
    for (std::size_t i = 0; i < farm.Size(); ++i) real.push_back(bench.AddProxy(farm.At(i).Address(), farm.At(i).Port()));
    RefusingPort refusing(bench.lab.Address());
    CProxyRecord* refused = bench.AddProxy(bench.lab.Address(), refusing.Port());
    CProxyRecord* silent = bench.AddSilentProxy();
    // Three workers for seven proxies makes workers take several records. The silent proxy can
    // only fail by timing out, so a 2 s timeout keeps each pass short.
    bench.settings.MaxThread = 3;
    bench.settings.Timeout = 2;

    // The same records are tested again, so the second pass must overwrite the first pass's
    // results.
    for (const char* judgePage : {"/azenv.php", "/vntjudge.php"}) {
        SCOPED_TRACE(judgePage);
        bench.settings.ProxyJudge = bench.lab.Url(judgePage);
        ASSERT_TRUE(bench.run.TestAll());
        ASSERT_TRUE(bench.WaitIdle(60s));
        // The run can report idle before the summary reaches the log, so the log is polled
        // separately.
        ASSERT_TRUE(WaitFor([&] { return Occurrences(bench.Log(), "Finished testing the proxies at ") == 1; }, 5s))
            << bench.Log();

        int working = 0;
        int anonymous = 0;
        for (std::size_t i = 0; i < real.size(); ++i) {
            SCOPED_TRACE(ProxyKindName(expected[i].kind));
            EXPECT_GT(real[i]->latency, -1) << farm.At(i).LogText();
            EXPECT_EQ(real[i]->anonymity, expected[i].level) << farm.At(i).LogText();
            EXPECT_EQ(real[i]->status, kStatusGood);
            ++working;
            // Levels below 3 count as anonymous. With the levels 3, 2, 1, 2, 1, the summary must
            // read "Working Proxies: 5, Anonymous Proxies: 4".
            anonymous += expected[i].level < 3;
        }
        // The dead records enter neither count, so the summary totals cover only the five real
        // proxies.
        for (CProxyRecord* dead : {refused, silent}) {
            EXPECT_EQ(dead->latency, -1);
            EXPECT_EQ(dead->anonymity, -1);
            EXPECT_EQ(dead->status, kStatusBad);
        }
        EXPECT_NE(bench.Log().find("Working Proxies: " + std::to_string(working) +
                                   ", Anonymous Proxies: " + std::to_string(anonymous) + "\r\n"),
                  std::string::npos)
            << bench.Log();
    }
}
