/*
 * Runs a real probe pass through locally started squid and tinyproxy instances against a lab
 * judge, once for each judge page layout, and checks that each configuration ends with the
 * anonymity level listed for it. The expected list drives both the farm, through its kinds in the
 * same order, and the checks by index, so record i is always farm proxy i. After both passes, the
 * lab's request log must show each proxy sending from its own address.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProbeTestSupport.h"
#include "support/ProxyFarm.h"

namespace {

// Pairs a farm proxy kind with the anonymity level its record must end with.
struct Expected {
    ProxyKind kind;
    int anonymity;
};

// Every Debian proxy configuration the judge should tell apart, probed by
// real workers through the real proxies; one farm for both judge layouts.
TEST(RealProxyLevels, SquidAndTinyproxyGetTheirLevels) {
    // Skips rather than fails when either proxy program is absent from the machine.
    if (!HaveProgram("/usr/sbin/squid") || !HaveProgram("/usr/bin/tinyproxy")) GTEST_SKIP() << "squid or tinyproxy missing";
    const std::vector<Expected> expected = {
        {ProxyKind::kSquid, kLevelTransparent},
        {ProxyKind::kSquidForwardedForOff, kLevelAnonymous},
        {ProxyKind::kSquidHidden, kLevelElite},
        {ProxyKind::kTinyproxy, kLevelAnonymous},
        {ProxyKind::kTinyproxyNoVia, kLevelElite},
    };
    // Keeps the order of expected, so farm.At(i), pass.records[i] and expected[i] all name the
    // same proxy.
    std::vector<ProxyKind> kinds;
    for (const auto& e : expected) kinds.push_back(e.kind);
    ProxyFarm farm(kinds);
    ASSERT_TRUE(farm.Start()) << farm.Diagnostics();

    LabServer lab("127.0.0.9");
    ASSERT_TRUE(lab.Start());

    // Each judge layout probes the same running farm with a fresh pass, so counters and records
    // start clean every time.
    for (const char* judgePath : {"/azenv.php", "/vntjudge.php"}) {
        JudgeState judge;
        ASSERT_EQ(CheckJudge(lab.Url(judgePath), judge, 2), kJudgeUsable);
        ASSERT_EQ(judge.ownAddress, "127.0.0.1");

        std::vector<std::string> addresses;
        for (std::size_t i = 0; i < farm.Size(); ++i) addresses.push_back(farm.At(i).HostPort());
        ProbePass pass(addresses);
        pass.UseLab(lab, judgePath, judge.formatFlag, judge.ownAddress);
        // Raised from the 2 seconds that ProbePass sets by default.
        pass.shared->settings.Timeout = 5;
        // As many places as addresses, so every proxy is probed at the same time.
        pass.Run(static_cast<int>(addresses.size()));

        for (std::size_t i = 0; i < expected.size(); ++i) {
            const CProxyRecord& r = *pass.records[i];
            SCOPED_TRACE(std::string(ProxyKindName(expected[i].kind)) + " with " + judgePath);
            EXPECT_GE(r.latency, 0);
            EXPECT_EQ(r.anonymity, expected[i].anonymity);
            EXPECT_EQ(r.status, kStatusGood);
        }
        // All five proxies work, and only plain squid is transparent, so four of them count as
        // anonymous.
        EXPECT_EQ(pass.working.load(), 5);
        EXPECT_EQ(pass.anonymous.load(), 4);
    }
    // The proxies really sent from their own addresses.
    std::vector<int> seenFrom(farm.Size(), 0);
    // Counts, for each proxy, the lab requests whose peer is that proxy's own address; the
    // expected 4 is two probes in each of the two layouts.
    for (const LabRequest& request : lab.Requests())
        for (std::size_t i = 0; i < farm.Size(); ++i) seenFrom[i] += request.peerAddress == farm.At(i).Address();
    EXPECT_EQ(seenFrom, std::vector<int>(farm.Size(), 4)) << "two probes in each judge layout";
}

}  // namespace
