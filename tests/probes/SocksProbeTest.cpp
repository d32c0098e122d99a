// SOCKS proxies through the one connection path: the reply parsers, real
// Dante and microsocks servers as SOCKS4 and SOCKS5 (and found by Detect),
// a proxy that wants a login, and hostile peers that must end in time.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ProbeTestSupport.h"
#include "probes/connect/SocksReply.h"
#include "support/ProxyFarm.h"
#include "support/SocksScriptPeer.h"

namespace {

using Clock = std::chrono::steady_clock;
// Lab and scripted peers all listen here.
constexpr char kLab[] = "127.0.0.9";
// An own address the judge never sees, so proxies that hide the client count as elite.
constexpr char kElsewhere[] = "10.9.9.9";

// Casts each int to one char, so Bytes({5, 0}) is the two bytes 0x05 0x00.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Each case feeds bytes to one parser and checks both the verdict and the length; a short input
// gives kNeedMore together with the total length still to wait for.
TEST(SocksReply, VerdictsAndLengths) {
    using V = SocksAnswer::Verdict;
    struct Case {
        const char* what;
        SocksAnswer (*parse)(std::string_view);
        std::string bytes;
        V verdict;
        std::size_t length;
    };
    // A SOCKS5 reply with a 255-byte name is 4 header bytes, 1 length byte, 255 name bytes and 2
    // port bytes: 262 in all.
    const std::string name255 = Bytes({5, 0, 0, 3, 255}) + std::string(255, 'a') + Bytes({0, 80});
    const Case cases[] = {
        {"choice: nothing yet", ParseSocks5Choice, "", V::kNeedMore, 2},
        {"choice: no login", ParseSocks5Choice, Bytes({5, 0}), V::kGranted, 2},
        {"choice: none acceptable", ParseSocks5Choice, Bytes({5, 0xFF}), V::kNeedsLogin, 2},
        {"choice: user and password", ParseSocks5Choice, Bytes({5, 2}), V::kNeedsLogin, 2},
        {"choice: a method not offered", ParseSocks5Choice, Bytes({5, 1}), V::kMalformed, 2},
        {"choice: SOCKS4 version", ParseSocks5Choice, Bytes({4, 0}), V::kMalformed, 2},
        {"reply: IPv4 bound", ParseSocks5Reply, Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80}), V::kGranted, 10},
        {"reply: IPv4 bound, short", ParseSocks5Reply, Bytes({5, 0, 0, 1, 127, 0, 0}), V::kNeedMore, 10},
        {"reply: IPv6 bound", ParseSocks5Reply, Bytes({5, 0, 0, 4}) + std::string(18, '\0'), V::kGranted, 22},
        {"reply: 255-byte name bound", ParseSocks5Reply, name255, V::kGranted, 262},
        {"reply: name bound, short", ParseSocks5Reply, name255.substr(0, 200), V::kNeedMore, 262},
        {"reply: four bytes", ParseSocks5Reply, Bytes({5, 0, 0, 1}), V::kNeedMore, 5},
        {"reply: refused", ParseSocks5Reply, Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), V::kRefused, 10},
        {"reply: address type 2", ParseSocks5Reply, Bytes({5, 0, 0, 2, 0}), V::kMalformed, 4},
        {"reply: wrong version", ParseSocks5Reply, Bytes({4, 0, 0, 1, 0}), V::kMalformed, 4},
        {"reply: reserved byte set", ParseSocks5Reply, Bytes({5, 0, 1, 1, 0}), V::kMalformed, 4},
        {"socks4: granted", ParseSocks4Reply, Bytes({0, 0x5A, 0, 80, 127, 0, 0, 1}), V::kGranted, 8},
        {"socks4: granted, short", ParseSocks4Reply, Bytes({0, 0x5A, 0}), V::kNeedMore, 8},
        {"socks4: rejected", ParseSocks4Reply, Bytes({0, 0x5B}), V::kRefused, 8},
        {"socks4: version 4 in the reply", ParseSocks4Reply, Bytes({4, 0x5A, 0, 80, 127, 0, 0, 1}), V::kMalformed, 8},
        {"socks4: unknown code", ParseSocks4Reply, Bytes({0, 0x10}), V::kMalformed, 8},
        {"socks4: an HTTP answer", ParseSocks4Reply, "HTTP/1.0 400", V::kMalformed, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SocksAnswer answer = c.parse(c.bytes);
        EXPECT_EQ(answer.verdict, c.verdict);
        EXPECT_EQ(answer.length, c.length);
    }
}

// kind is set before the run, and found is the kind the record must hold afterwards, which differs
// where Detect resolves it.
struct Expected {
    const char* what;
    std::string address;
    ProxyKind kind;
    ProxyKind found;
    bool works;
    int latency;  // checked when not working
    int anonymity;
};

// Sets each record's kind, probes all records at once, then checks each against its row; latency
// is compared exactly only for failing rows.
void RunAndCheck(ProbePass& pass, const std::vector<Expected>& expected) {
    // Records follow the order of expected, because callers build the addresses from expected in
    // that same order.
    for (std::size_t i = 0; i < expected.size(); ++i) pass.records[i]->kind = expected[i].kind;
    pass.Run(static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        const CProxyRecord& r = *pass.records[i];
        EXPECT_EQ(r.kind, expected[i].found);
        if (expected[i].works) {
            EXPECT_GT(r.latency, 0);
            EXPECT_EQ(r.status, kStatusGood);
        } else {
            EXPECT_EQ(r.latency, expected[i].latency);
            EXPECT_EQ(r.status, kStatusBad);
        }
        EXPECT_EQ(r.anonymity, expected[i].anonymity);
    }
}

class SocksProbeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lab.Start()); }
    LabServer lab{kLab};
};

TEST_F(SocksProbeTest, RealServersOfEveryKindAndDetect) {
    for (const char* program : {"/usr/sbin/danted", "/usr/bin/microsocks", "/usr/sbin/squid"})
        if (!HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
    ProxyFarm farm({ProxyProgram::kDanted, ProxyProgram::kMicrosocks, ProxyProgram::kMicrosocksLogin,
                    ProxyProgram::kSquidHidden},
                   40);
    ASSERT_TRUE(farm.Start()) << farm.Diagnostics();
    const std::string dante = farm.At(0).HostPort();
    const std::string micro = farm.At(1).HostPort();
    const std::string login = farm.At(2).HostPort();
    const std::string squid = farm.At(3).HostPort();
    // Login-protected rows end with latency kNeedsLogin and no level; squid is found as HTTP, and
    // spoken to as SOCKS5 it fails with -1.
    const std::vector<Expected> expected = {
        {"dante as SOCKS5", dante, ProxyKind::kSocks5, ProxyKind::kSocks5, true, 0, kLevelElite},
        {"dante as SOCKS4", dante, ProxyKind::kSocks4, ProxyKind::kSocks4, true, 0, kLevelElite},
        {"dante found", dante, ProxyKind::kDetect, ProxyKind::kSocks5, true, 0, kLevelElite},
        {"microsocks as SOCKS5", micro, ProxyKind::kSocks5, ProxyKind::kSocks5, true, 0, kLevelElite},
        {"microsocks found", micro, ProxyKind::kDetect, ProxyKind::kSocks5, true, 0, kLevelElite},
        {"microsocks with a login", login, ProxyKind::kSocks5, ProxyKind::kSocks5, false, kNeedsLogin, -1},
        {"microsocks with a login found", login, ProxyKind::kDetect, ProxyKind::kSocks5, false, kNeedsLogin, -1},
        {"squid found", squid, ProxyKind::kDetect, ProxyKind::kHttp, true, 0, kLevelElite},
        {"squid spoken to as SOCKS5", squid, ProxyKind::kSocks5, ProxyKind::kSocks5, false, -1, -1},
    };
    std::vector<std::string> addresses;
    for (const Expected& e : expected) addresses.push_back(e.address);
    ProbePass pass(addresses);
    pass.UseLab(lab, "/azenv.php", 0, kElsewhere);
    RunAndCheck(pass, expected);
    // Six rows work: three on dante, two on plain microsocks and squid found by Detect.
    EXPECT_EQ(pass.working.load(), 6) << farm.Diagnostics();
}

// A SOCKS proxy adds no headers: the judge decides on the address it sees.
TEST_F(SocksProbeTest, OwnAddressInTheJudgeEchoIsTransparent) {
    if (!HaveProgram("/usr/sbin/danted")) GTEST_SKIP() << "danted is not installed";
    ProxyFarm farm({ProxyProgram::kDanted}, 50);
    ASSERT_TRUE(farm.Start()) << farm.Diagnostics();
    // The same proxy twice; RunAndCheck sets the first record to SOCKS5 and the second to SOCKS4.
    ProbePass pass({farm.At(0).HostPort(), farm.At(0).HostPort()});
    // The judge sees the proxy's own address, which here stands for ours.
    pass.UseLab(lab, "/azenv.php", 0, farm.At(0).Address());
    RunAndCheck(pass, {{"SOCKS5", "", ProxyKind::kSocks5, ProxyKind::kSocks5, true, 0, kLevelTransparent},
                       {"SOCKS4", "", ProxyKind::kSocks4, ProxyKind::kSocks4, true, 0, kLevelTransparent}});
}

TEST_F(SocksProbeTest, HostilePeersEndWithinTheDeadline) {
    using End = SocksScriptPeer::End;
    // A minimal HTTP answer carrying the speed keyword, sent after the grant so that the speed
    // check succeeds through the tunnel.
    const std::string page = "HTTP/1.0 200 OK\r\n\r\n" + lab.SpeedKeyword();
    const std::string granted = Bytes({5, 0, 0, 1, 127, 0, 0, 9, 0, 80});
    SocksScriptPeer wrongVersion(kLab, {Bytes({4, 0})}, End::kHold);
    SocksScriptPeer shortChoice(kLab, {Bytes({5})}, End::kClose);
    SocksScriptPeer endless(kLab, {Bytes({5, 0}), granted}, End::kEndless);
    // The page follows the long bound address directly, so it is only found if the bound-address
    // length is read right.
    SocksScriptPeer ipv6(kLab, {Bytes({5, 0}), Bytes({5, 0, 0, 4}) + std::string(18, '\0') + page}, End::kClose);
    SocksScriptPeer name255(kLab, {Bytes({5, 0}), Bytes({5, 0, 0, 3, 255}) + std::string(257, 'n') + page},
                            End::kClose);
    SocksScriptPeer dripping(kLab, {Bytes({5, 0}), granted + page}, End::kClose, 1000);
    SocksScriptPeer resetAfterGreeting(kLab, {Bytes({5, 0})}, End::kReset);
    SocksScriptPeer refused(kLab, {Bytes({5, 0}), Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}, End::kHold);
    SocksScriptPeer asksLogin(kLab, {Bytes({5, 2})}, End::kHold);
    SocksScriptPeer silent(kLab, {}, End::kHold);
    // A SOCKS4 proxy found by Detect: it fails the SOCKS5 greeting, then grants.
    SocksScriptPeer socks4Only(kLab, {Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0})}, End::kClose);
    auto at = [](const SocksScriptPeer& peer) { return std::string(kLab) + ":" + std::to_string(peer.Port()); };
    // Anonymity is -2 in every row, as TestAnon is off below; only the IPv6 and long-name peers
    // work.
    const std::vector<Expected> expected = {
        {"wrong version byte", at(wrongVersion), ProxyKind::kSocks5, ProxyKind::kSocks5, false, -1, -2},
        {"short reply", at(shortChoice), ProxyKind::kSocks5, ProxyKind::kSocks5, false, -1, -2},
        {"endless reply", at(endless), ProxyKind::kSocks5, ProxyKind::kSocks5, false, -1, -2},
        {"IPv6 bound address", at(ipv6), ProxyKind::kSocks5, ProxyKind::kSocks5, true, 0, -2},
        {"255-byte name bound address", at(name255), ProxyKind::kSocks5, ProxyKind::kSocks5, true, 0, -2},
        {"one byte a second", at(dripping), ProxyKind::kSocks5, ProxyKind::kSocks5, false, -1, -2},
        {"reset after the greeting", at(resetAfterGreeting), ProxyKind::kSocks5, ProxyKind::kSocks5, false, -1, -2},
        {"refused", at(refused), ProxyKind::kSocks5, ProxyKind::kSocks5, false, -1, -2},
        {"asks for a login", at(asksLogin), ProxyKind::kSocks5, ProxyKind::kSocks5, false, kNeedsLogin, -2},
        {"silent, found as nothing", at(silent), ProxyKind::kDetect, ProxyKind::kDetect, false, -1, -2},
        {"rejecting SOCKS4 peer", at(socks4Only), ProxyKind::kSocks4, ProxyKind::kSocks4, false, -1, -2},
    };
    std::vector<std::string> addresses;
    for (const Expected& e : expected) addresses.push_back(e.address);
    ProbePass pass(addresses);
    pass.UseLab(lab, "/azenv.php", 0, kElsewhere);
    // Without the anonymity test no judge request is sent, so each row costs at most the SOCKS
    // exchange and the speed probe.
    pass.shared->settings.TestAnon = 0;
    pass.shared->settings.Timeout = 2;
    const auto started = Clock::now();
    RunAndCheck(pass, expected);
    // Every probe is bounded by three time limits.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(8));
}

// Workers in the middle of a SOCKS handshake (a peer that chose no login
// and then says nothing, one that drips) end within a second of the kill
// and store nothing.
TEST_F(SocksProbeTest, KillEndsSocksHandshakesAtOnceAndStoresNothing) {
    SocksScriptPeer stalls(kLab, {Bytes({5, 0})}, SocksScriptPeer::End::kHold);
    // The choice and the grant come as one scripted piece, and the peer then holds the connection.
    SocksScriptPeer drips(kLab, {Bytes({5, 0, 5, 0, 0, 1, 127, 0, 0, 9, 0, 80})}, SocksScriptPeer::End::kHold, 1000);
    std::vector<std::string> addresses;
    for (const SocksScriptPeer* peer : {&stalls, &drips})
        addresses.push_back(std::string(kLab) + ":" + std::to_string(peer->Port()));
    ProbePass pass(addresses);
    // Forces both records through the SOCKS5 handshake.
    for (auto& r : pass.records) r->kind = ProxyKind::kSocks5;
    pass.UseLab(lab, "/azenv.php", 0, kElsewhere);
    // With a 30-second limit, only the kill can end the handshakes inside the 1-second bound.
    pass.shared->settings.Timeout = 30;
    EXPECT_LT(pass.KillAfter(2, std::chrono::milliseconds(1500)), std::chrono::seconds(1));
    for (const auto& r : pass.records) {
        // The latency stays kNotKnown, and the kind set before the run is left as it was.
        EXPECT_EQ(r->latency, kNotKnown);
        EXPECT_EQ(r->kind, ProxyKind::kSocks5);
    }
}

// Detect costs a proxy whose kind is not SOCKS5 one connection more, and
// only until its kind is known.
TEST_F(SocksProbeTest, DetectCostsAtMostOneExtraConnection) {
    if (!HaveProgram("/usr/sbin/squid")) GTEST_SKIP() << "squid is not installed";
    // Answers any request with a SOCKS4 grant followed at once by the page, then closes.
    SocksScriptPeer socks4(kLab, {Bytes({0, 0x5A, 0, 80, 127, 0, 0, 9}) + "HTTP/1.0 200 OK\r\n\r\n" +
                                      lab.SpeedKeyword()},
                           SocksScriptPeer::End::kClose);
    ProbePass pass({std::string(kLab) + ":" + std::to_string(socks4.Port())});
    pass.UseLab(lab, "/azenv.php", 0, kElsewhere);
    pass.shared->settings.TestAnon = 0;
    RunAndCheck(pass, {{"SOCKS4 found", "", ProxyKind::kDetect, ProxyKind::kSocks4, true, 0, -2}});
    // Two connections in all: the record is found as SOCKS4 after exactly one connection more than
    // a single probe needs.
    EXPECT_EQ(socks4.Connections(), 2);
}

}  // namespace
