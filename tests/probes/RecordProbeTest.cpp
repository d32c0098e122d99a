#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "ProbeTestSupport.h"
#include "support/DripPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The client's connections to the lab come from 127.0.0.1; the lab, playing
// a proxy as well, is then seen from 127.0.0.1 too.  An own address that is
// not the client's lets such a lab proxy count as elite.
constexpr char kElsewhere[] = "10.9.9.9";

std::string At(const std::string& address, int port) { return address + ":" + std::to_string(port); }

// Each test gets its own lab; if it cannot start, SetUp fails the test before the body runs.
class RecordProbeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lab.Start()); }
    LabServer lab{"127.0.0.9"};
};

// The record only gives the pass something to hold; these checks build requests without
// connecting.
TEST_F(RecordProbeTest, RequestsAreExact) {
    ProbePass pass({"127.0.0.9:1"});
    pass.UseLab(lab, "/azenv.php", 0, kElsewhere);
    CRecordProbe worker(*pass.shared);
    std::string judgeUrl = lab.Url("/azenv.php");
    // The request line carries the full judge URL, and the Host header is the lab's host and port.
    EXPECT_EQ(worker.JudgeRequest().Text(true), "GET " + judgeUrl + " HTTP/1.0\r\nAccept: */*\r\nHost: " + lab.HostPort() + "\r\n\r\n");
    // SimulateBrowser adds a keep-alive header and a fixed User-Agent after Host, in that order.
    pass.shared->settings.SimulateBrowser = 1;
    EXPECT_EQ(worker.JudgeRequest().Text(true), "GET " + judgeUrl + " HTTP/1.0\r\nAccept: */*\r\nHost: " + lab.HostPort() +
                                         "\r\nProxy-Connection: keep-alive\r\nUser-Agent: Mozilla/5.0 (Windows NT 6.1; "
                                         "rv:2.0.1) Gecko/20100101 Firefox/4.0.1\r\n\r\n");
    EXPECT_EQ(worker.SpeedRequest().Text(true),
              "GET " + lab.Url("/speed.html") + " HTTP/1.0\r\nAccept: */*\r\nHost: " + lab.HostPort() + "\r\n\r\n");
    // TestAgainst replaces the lab's speed page with TestAgainstUrl: Host takes
    // "custom.example:81" from it, and the fragment stays in the request line as given.
    pass.shared->settings.TestAgainst = 1;
    pass.shared->settings.TestAgainstUrl = "http://custom.example:81/page#x";
    EXPECT_EQ(worker.SpeedRequest().Text(true),
              "GET http://custom.example:81/page#x HTTP/1.0\r\nAccept: */*\r\nHost: custom.example:81\r\n\r\n");
}

// Six records: the lab as a working proxy, a refusing port, a silent and an endless listener, an
// unparseable host, and the lab again, already marked active.
TEST_F(RecordProbeTest, PassOverGoodDeadAndHostileProxies) {
    RefusingPort refusing("127.0.0.9");
    int silent = lab.AddListener("127.0.0.9", 0, LabServer::Behaviour::kSilent);
    int endless = lab.AddListener("127.0.0.9", 0, LabServer::Behaviour::kEndless);
    ProbePass pass({lab.HostPort(), At("127.0.0.9", refusing.Port()), At("127.0.0.9", silent),
                    At("127.0.0.9", endless), "not-an-address:80", lab.HostPort()});
    pass.UseLab(lab, "/azenv.php", 0, kElsewhere);
    // A one-second limit with three places keeps the pass under the 6-second bound despite the
    // silent and endless peers.
    pass.shared->settings.Timeout = 1;
    // The preset active status must survive the probe, and the test expects this record to add
    // nothing to working.
    pass.records[5]->status = kStatusActive;

    auto started = Clock::now();
    pass.Run(3);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(6));

    struct Expect {
        int latencyFloor;  // -1: exactly -1; 0: a measured time of at least 1 ms
        int anonymity;
        int status;
    };
    const Expect expected[] = {
        {0, kLevelElite, kStatusGood}, {-1, -1, kStatusBad}, {-1, -1, kStatusBad},
        {-1, -1, kStatusBad},          {-1, -1, kStatusBad}, {0, kLevelElite, kStatusActive},
    };
    for (std::size_t i = 0; i < pass.records.size(); ++i) {
        const CProxyRecord& r = *pass.records[i];
        if (expected[i].latencyFloor < 0) {
            EXPECT_EQ(r.latency, -1) << "row " << i;
        } else {
            EXPECT_GE(r.latency, 1) << "row " << i;
        }
        EXPECT_EQ(r.anonymity, expected[i].anonymity) << "row " << i;
        EXPECT_EQ(r.status, expected[i].status) << "row " << i;
    }
    EXPECT_EQ(pass.working.load(), 1) << "the active record is not counted again";
    EXPECT_EQ(pass.anonymous.load(), 2);
    // Rows are reported from worker threads in any order, so they are sorted before each row is
    // checked to appear once.
    std::vector<int> rows = pass.reported;
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // All six records were handed out, yet progress is 5 * 100 / 6, which is 83 in integer
    // division.
    EXPECT_EQ(pass.shared->dispatchIndex, 6);
    EXPECT_EQ(pass.shared->progress.load(), 5 * 100 / 6);
    // Only the two lab records pass the speed probe, and only those go on to ask the judge.
    EXPECT_EQ(lab.RequestCount("/azenv.php"), 2) << "failed speed probes send no judge request";
}

// With TestDelay 0 no speed time is stored (latency stays -2), yet the judge is still asked for
// the lab record; the refusing port still ends bad with no level.
TEST_F(RecordProbeTest, AnonymityAloneAlwaysAsks) {
    RefusingPort refusing("127.0.0.9");
    ProbePass pass({lab.HostPort(), At("127.0.0.9", refusing.Port())});
    pass.UseLab(lab, "/vntjudge.php", 1, kElsewhere);
    pass.shared->settings.TestDelay = 0;
    pass.Run(1);
    EXPECT_EQ(pass.records[0]->latency, -2);
    EXPECT_EQ(pass.records[0]->anonymity, kLevelElite);
    EXPECT_EQ(pass.records[1]->anonymity, -1);
    EXPECT_EQ(pass.records[1]->status, kStatusBad);
}

// The own address is the one the judge sees, so the level is transparent and anonymous stays 0.
TEST_F(RecordProbeTest, OwnAddressSeenMeansTransparent) {
    ProbePass pass({lab.HostPort()});
    pass.UseLab(lab, "/azenv.php", 0, "127.0.0.1");
    pass.Run(1);
    EXPECT_EQ(pass.records[0]->anonymity, kLevelTransparent);
    EXPECT_EQ(pass.anonymous.load(), 0);
}

// The first reply has no REMOTE_ADDR line; the second call echoes the peer, and that answer sets
// the level after exactly two requests.
TEST_F(RecordProbeTest, SecondJudgeAnswerStands) {
    int calls = 0;
    lab.SetPageHandler("/flaky.php", [&](const LabRequest& request) {
        if (calls++ == 0) return LabReply{200, "text/html", "<html>proxy busy</html>", false};
        return LabReply{200, "text/html", "REMOTE_ADDR = " + request.peerAddress + "\n", false};
    });
    ProbePass pass({lab.HostPort()});
    pass.UseLab(lab, "/flaky.php", 0, kElsewhere);
    pass.Run(1);
    EXPECT_EQ(pass.records[0]->anonymity, kLevelElite);
    EXPECT_EQ(lab.RequestCount("/flaky.php"), 2);
}

// A page of more than 25000 bytes arrives over many reads; the REMOTE_ADDR and HTTP_VIA lines sit
// far apart, and anonymous is only reached if both are found in the joined text.
TEST_F(RecordProbeTest, JudgePageInManyPiecesIsJoined) {
    std::string page = "<pre>\n" + std::string(20000, 'z') + "\nREMOTE_ADDR = 192.0.2.44\n" +
                       std::string(5000, 'y') + "\nHTTP_VIA = 1.0 far\n</pre>\n";
    lab.SetPage("/long.php", LabReply{200, "text/html", page, false});
    ProbePass pass({lab.HostPort()});
    pass.UseLab(lab, "/long.php", 0, kElsewhere);
    pass.Run(1);
    EXPECT_EQ(pass.records[0]->anonymity, kLevelAnonymous);
}

// With no keyword to match and no anonymity test, the test expects a latency of 0 or more even for
// the refusing port.
TEST_F(RecordProbeTest, EmptyKeywordCountsEveryProbeThatReturns) {
    RefusingPort refusing("127.0.0.9");
    ProbePass pass({At("127.0.0.9", refusing.Port())});
    pass.UseLab(lab, "/azenv.php", 0, kElsewhere);
    pass.shared->speedKeyword.clear();
    pass.shared->settings.TestAnon = 0;
    pass.Run(1);
    EXPECT_GE(pass.records[0]->latency, 0);
}

// Needs a listener on port 80, and skips when the port cannot be bound.
TEST_F(RecordProbeTest, AddressWithoutPortUsesPort80) {
    LabServer onEighty("127.0.6.80", 80);
    if (!onEighty.Start()) GTEST_SKIP() << "port 80 cannot be bound here";
    ProbePass pass({"127.0.6.80:80"});
    pass.UseLab(onEighty, "/azenv.php", 0, kElsewhere);
    CRecordProbe worker(*pass.shared);
    EventLoop loop;
    // The address is given with no port at all, so reaching the lab on 80 depends on the worker's
    // default.
    worker.SetAddress({"127.0.6.80"});
    // Transport runs one request to its end on the loop, and Response then holds whatever came
    // back.
    loop.RunToEnd(worker.Transport(worker.SpeedRequest()));
    EXPECT_NE(worker.Response().find(onEighty.SpeedKeyword()), std::string::npos);
}

// The endless listener never stops sending, so only the response limit ends the read within 2
// seconds.
TEST_F(RecordProbeTest, HostileProxyIsCutAtTheLimit) {
    int endless = lab.AddListener("127.0.0.9", 0, LabServer::Behaviour::kEndless);
    ProbePass pass({At("127.0.0.9", endless)});
    pass.UseLab(lab, "/azenv.php", 0, kElsewhere);
    CRecordProbe worker(*pass.shared);
    EventLoop loop;
    worker.SetAddress(At("127.0.0.9", endless));
    auto started = Clock::now();
    loop.RunToEnd(worker.Transport(worker.SpeedRequest()));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    // The size may land up to 1400 bytes either side of kProbeResponseLimit.
    EXPECT_GE(worker.Response().size(), kProbeResponseLimit - 1400);
    EXPECT_LE(worker.Response().size(), kProbeResponseLimit + 1400);
}

// A proxy that takes the connection but never answers, and one that never
// takes it, each cost one Timeout wait and give an empty answer.
TEST_F(RecordProbeTest, DeadProxiesCostOneTimeoutWait) {
    int silent = lab.AddListener("127.0.0.9", 0, LabServer::Behaviour::kSilent);
    StalledPort stalled("127.0.0.9");
    ProbePass pass({"127.0.0.9:1"});
    pass.shared->settings.Timeout = 1;
    CRecordProbe worker(*pass.shared);
    EventLoop loop;
    // One worker is reused for both ports; with Timeout 1, each wait must fall between 0.9 and 2.5
    // seconds.
    for (int port : {silent, stalled.Port()}) {
        worker.SetAddress(At("127.0.0.9", port));
        auto started = Clock::now();
        loop.RunToEnd(worker.Transport({"http://127.0.0.9/", "127.0.0.9", ""}));
        auto took = Clock::now() - started;
        EXPECT_EQ(worker.Response(), "") << port;
        EXPECT_GE(took, std::chrono::milliseconds(900)) << port;
        EXPECT_LT(took, std::chrono::milliseconds(2500)) << port;
    }
}

// A tarpit that answers one byte per second would restart a per-piece
// limit for ever; the reply's own deadline ends the probe, and with it the
// pass, within a few time limits, and the connection is let go.
TEST_F(RecordProbeTest, TarpitProxyCannotHoldThePass) {
    // The test expects this peer to hold the probe through repeated short waits unless an overall
    // deadline ends it.
    DripPeer tarpit("127.0.0.9", 1000, 60);
    ASSERT_GT(tarpit.Port(), 0);
    ProbePass pass({At("127.0.0.9", tarpit.Port())});
    pass.UseLab(lab, "/azenv.php", 0, kElsewhere);
    pass.shared->settings.Timeout = 2;
    auto started = Clock::now();
    pass.Run(1);
    // 15 seconds leaves room above the 2 x Timeout reply bound that the message names.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(15)) << "the reply is bounded by 2 x Timeout";
    EXPECT_EQ(pass.records[0]->latency, -1);
    EXPECT_EQ(pass.records[0]->anonymity, -1);
    // Waits up to 5 seconds (50 x 100 ms) for the peer to see the client close, then expects
    // exactly one close and no open connection.
    for (int i = 0; i < 50 && tarpit.ClosedByClient() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(tarpit.ClosedByClient(), 1);
    EXPECT_EQ(tarpit.Open(), 0);
}

// A 300-digit host, port 123456 (above 65535), a lone colon and an empty string each give an empty
// response.
TEST_F(RecordProbeTest, OddAddressesGiveEmptyAnswers) {
    ProbePass pass({"127.0.0.9:1"});
    CRecordProbe worker(*pass.shared);
    EventLoop loop;
    for (std::string address : {std::string(300, '1') + ":80", std::string("127.0.0.9:123456"), std::string(":"),
                                std::string("")}) {
        worker.SetAddress(address);
        loop.RunToEnd(worker.Transport({"http://127.0.0.9/", "127.0.0.9", ""}));
        EXPECT_EQ(worker.Response(), "") << address;
    }
}

// Workers waiting on proxies that never answer, or never take the
// connection, all end within a second of the stop.
TEST_F(RecordProbeTest, StopEndsWaitingWorkersAtOnce) {
    int silent = lab.AddListener("127.0.0.9", 0, LabServer::Behaviour::kSilent);
    StalledPort stalled("127.0.0.9");
    std::vector<std::string> addresses;
    // Even i goes to the stalled port and odd i to the silent listener, 20 of each.
    for (int i = 0; i < 40; ++i) addresses.push_back(At("127.0.0.9", i % 2 ? silent : stalled.Port()));
    ProbePass pass(addresses);
    pass.UseLab(lab, "/azenv.php", 0, kElsewhere);
    // A 30-second limit means only the stop can end the waits inside the 1-second bound.
    pass.shared->settings.Timeout = 30;
    // Twenty places take the first twenty records; the other twenty are never dispatched, and
    // every record keeps -2.
    EXPECT_LT(pass.KillAfter(20, std::chrono::milliseconds(300)), std::chrono::seconds(1));
    EXPECT_EQ(pass.shared->dispatchIndex, 20) << "no worker took a second record";
    for (const auto& r : pass.records) EXPECT_EQ(r->latency, -2) << "a broken-off probe stores nothing, row " << r->index << " " << r->AddressText();
}

// A judge page that arrives whole through a proxy that then holds the
// connection: the stop breaks the probe off after the page was read, and
// the level it would give is thrown away, so Anonymous must not count it.
TEST_F(RecordProbeTest, StoppedWorkerCountsNothingItDiscards) {
    // The page echoes the peer address, so once read it would give elite.
    lab.SetPageHandler("/held.php", [](const LabRequest& request) {
        return LabReply{200, "text/html", "REMOTE_ADDR = " + request.peerAddress + "\n", false, true};
    });
    ProbePass pass({lab.HostPort()});
    pass.UseLab(lab, "/held.php", 0, kElsewhere);
    // TestDelay 0 skips the speed probe, so the first request the lab sees is the judge request.
    pass.shared->settings.TestDelay = 0;
    pass.shared->settings.Timeout = 30;
    ProbeEngine engine(*pass.shared);
    engine.Start(1, std::chrono::milliseconds(0), nullptr);
    auto asked = Clock::now();
    // Polls for up to 10 seconds for the judge request to arrive.
    while (lab.RequestCount("/held.php") == 0 && Clock::now() - asked < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(lab.RequestCount("/held.php"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the page is on its way
    pass.shared->stop = true;
    engine.Kill();
    engine.Join();
    // The level the page would give is dropped, and neither counter moves.
    EXPECT_EQ(pass.records[0]->anonymity, -2);
    EXPECT_EQ(pass.anonymous.load(), 0);
    EXPECT_EQ(pass.working.load(), 0);
}

}  // namespace
