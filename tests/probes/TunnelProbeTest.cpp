// The https and e-mail probes against real squid and tinyproxy (allowing
// CONNECT to the lab's ports, and as packaged), a proxy that intercepts TLS,
// and dead and hostile peers.  The lab's TLS page carries a certificate of a
// test authority that the run trusts through SSL_CERT_FILE only.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ProbeTestSupport.h"
#include "probes/EmailProbe.h"
#include "probes/HttpsProbe.h"
#include "probes/connect/HttpProxy.h"
#include "support/ProxyFarm.h"
#include "support/TestCa.h"

namespace {

using Clock = std::chrono::steady_clock;
// Every lab listener, intercepting proxy and issued certificate in this file uses this loopback
// address.
constexpr char kLab[] = "127.0.0.9";

// Joins an address and a port as host:port, the form in which the lab, the proxies and the peers
// are addressed.
std::string At(const std::string& address, int port) { return address + ":" + std::to_string(port); }

class TunnelProbeTest : public ::testing::Test {
protected:
    // Both authorities live for the whole suite, but only the first is trusted, so any certificate
    // from the second is one the probes must reject.
    static void SetUpTestSuite() {
        trusted = new TestCa("Vantor test authority");
        untrusted = new TestCa("Intercepting middlebox");
        trusted->TrustThroughEnvironment();
    }
    static void TearDownTestSuite() {
        delete trusted;
        delete untrusted;
    }
    // Each test gets its own lab with a TLS page under a certificate from the trusted authority
    // and a listener that behaves as SMTP; port 0 lets the system pick, and a returned 0 means the
    // listener failed.
    void SetUp() override {
        // The authorities are checked here, so each test fails on its own when either of them
        // could not be built.
        ASSERT_TRUE(trusted->Ok() && untrusted->Ok());
        ASSERT_TRUE(lab.Start());
        TestCa::Issued site = trusted->Issue({kLab});
        tlsPort = lab.AddTlsListener(kLab, 0, site.certFile, site.keyFile);
        smtpPort = lab.AddListener(kLab, 0, LabServer::Behaviour::kSmtp);
        ASSERT_NE(tlsPort, 0);
        ASSERT_NE(smtpPort, 0);
    }
    std::string HttpsUrl() const { return "https://" + At(kLab, tlsPort) + "/tls.html"; }
    std::string MailHost() const { return At(kLab, smtpPort); }

    static TestCa* trusted;
    static TestCa* untrusted;
    LabServer lab{kLab};
    int tlsPort = 0;
    int smtpPort = 0;
};

TestCa* TunnelProbeTest::trusted = nullptr;
TestCa* TunnelProbeTest::untrusted = nullptr;

TEST_F(TunnelProbeTest, EveryKindOfPeerGetsItsCodes) {
    if (!HaveProgram("/usr/sbin/squid") || !HaveProgram("/usr/bin/tinyproxy"))
        GTEST_SKIP() << "squid or tinyproxy is not installed";
    // The first farm allows CONNECT to the TLS and SMTP ports, while the second runs both programs
    // with their packaged configuration.
    ProxyFarm allowing({ProxyProgram::kSquid, ProxyProgram::kTinyproxy}, 60, {tlsPort, smtpPort});
    ProxyFarm packaged({ProxyProgram::kSquid, ProxyProgram::kTinyproxy}, 70);
    ASSERT_TRUE(allowing.Start()) << allowing.Diagnostics();
    ASSERT_TRUE(packaged.Start()) << packaged.Diagnostics();
    // There are two ways of intercepting: a certificate for the right address from the untrusted
    // authority, and one from the trusted authority that names other hosts.
    TestCa::Issued forged = untrusted->Issue({kLab});
    TestCa::Issued elsewhere = trusted->Issue({"other.test", "127.0.0.77"});
    RefusingPort refusing(kLab);

    struct Peer {
        const char* what;
        std::string address;
        int https;
        int email;
        int status;
    };
    // The columns are the expected https, email and status values; both intercepting peers must
    // report kHttpsIntercepted, and the silent peer's https value of -1 differs from the 0 of the
    // other failing peers.
    const std::vector<Peer> peers = {
        {"squid allowing the ports", allowing.At(0).HostPort(), 1, 1, kStatusGood},
        {"tinyproxy allowing the ports", allowing.At(1).HostPort(), 1, 1, kStatusGood},
        {"squid as packaged", packaged.At(0).HostPort(), 0, 0, kStatusBad},
        {"tinyproxy as packaged", packaged.At(1).HostPort(), 0, 0, kStatusBad},
        {"intercepting with its own authority", At(kLab, lab.AddInterceptingProxy(kLab, 0, forged.certFile, forged.keyFile)),
         kHttpsIntercepted, 0, kStatusBad},
        {"intercepting with a certificate for another name",
         At(kLab, lab.AddInterceptingProxy(kLab, 0, elsewhere.certFile, elsewhere.keyFile)), kHttpsIntercepted, 0,
         kStatusBad},
        {"web server refusing CONNECT", At(kLab, lab.AddListener(kLab, 0, LabServer::Behaviour::kPages)), 0, 0,
         kStatusBad},
        {"nothing listening", At(kLab, refusing.Port()), 0, 0, kStatusBad},
        {"silent", At(kLab, lab.AddListener(kLab, 0, LabServer::Behaviour::kSilent)), -1, 0, kStatusBad},
        {"endless", At(kLab, lab.AddListener(kLab, 0, LabServer::Behaviour::kEndless)), 0, 0, kStatusBad},
    };
    // ProbePass is built from the addresses in the same order, so records[i] belongs to peers[i]
    // in the checks below.
    std::vector<std::string> addresses;
    for (const Peer& peer : peers) addresses.push_back(peer.address);
    ProbePass pass(addresses);
    pass.UseLab(lab, "/azenv.php", 0, "10.9.9.9");
    pass.UseTunnelTargets(HttpsUrl(), LabServer::kTlsKeyword, MailHost());
    // The plain speed probe fails everywhere (its keyword is nowhere), so a
    // proxy is working only through the https or e-mail item.
    pass.shared->speedKeyword = "no page holds this";
    // The anonymity item is switched off, and a 2-second limit keeps the silent and endless peers
    // from holding up the pass.
    pass.shared->settings.TestAnon = 0;
    pass.shared->settings.Timeout = 2;
    auto started = Clock::now();
    pass.Run(5);
    // The whole pass must end within 20 seconds despite the peers that never finish answering.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(20));

    for (std::size_t i = 0; i < peers.size(); ++i) {
        SCOPED_TRACE(peers[i].what);
        const CProxyRecord& r = *pass.records[i];
        // Latency is -1 for every peer because the speed keyword is on no page.
        EXPECT_EQ(r.latency, -1);
        // For the two allowing proxies, the farm's log is attached on failure to show why a tunnel
        // was refused.
        EXPECT_EQ(r.https, peers[i].https) << (i < 2 ? allowing.At(i).LogText() : "");
        EXPECT_EQ(r.email, peers[i].email);
        EXPECT_EQ(r.status, peers[i].status);
    }
    // Only the two proxies that allow CONNECT count as working.
    EXPECT_EQ(pass.working.load(), 2);
}

TEST_F(TunnelProbeTest, PageWithoutTheKeywordAndNonTlsTargetDoNotPass) {
    if (!HaveProgram("/usr/sbin/squid")) GTEST_SKIP() << "squid is not installed";
    ProxyFarm allowing({ProxyProgram::kSquid}, 80, {tlsPort, smtpPort});
    ASSERT_TRUE(allowing.Start()) << allowing.Diagnostics();
    // tls keeps ownership of the context; the probes below receive only its raw pointer, so it
    // must outlive the loop.
    const auto tls = TlsClientContext::FromSystemStore();
    ASSERT_TRUE(tls);
    struct Case {
        const char* what;
        std::string url;
        std::string keyword;
        int https;
    };
    const Case cases[] = {
        {"the page", HttpsUrl(), LabServer::kTlsKeyword, 1},
        {"a page without the keyword", HttpsUrl(), "absent word", 0},
        {"a mail server where TLS was expected", "https://" + MailHost() + "/", "", 0},
    };
    // One socket and one event loop are reused by every case, so each probe must leave them usable
    // for the next.
    ProbeSocket socket;
    EventLoop loop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpsTarget target;
        ASSERT_TRUE(ParseHttpsUrl(c.url, target));
        target.keyword = c.keyword;
        ProxyEndpoint proxy(allowing.At(0).HostPort());
        EXPECT_EQ(loop.RunToEnd(RunHttpsProbe(socket, proxy, target, tls.get(), 2)), c.https);
    }
    // The mail probe asked the proxy for port 25 when the host names none.
    MailTarget mail;
    // A host given without a port gets port 25.
    ASSERT_TRUE(ParseMailHost("127.0.0.9", mail));
    EXPECT_EQ(mail.port, 25);
    // A plain page server refuses CONNECT, so the probe fails; what matters is the target it asked
    // for, read back from the lab's request log.
    const int pages = lab.AddListener(kLab, 0, LabServer::Behaviour::kPages);
    ProxyEndpoint pagesProxy(At(kLab, pages));
    EXPECT_EQ(loop.RunToEnd(RunEmailProbe(socket, pagesProxy, mail, 2)), 0);
    bool askedFor25 = false;
    for (const LabRequest& request : lab.Requests())
        askedFor25 |= request.method == "CONNECT" && request.target == "127.0.0.9:25";
    EXPECT_TRUE(askedFor25);
}

// Workers in the middle of a tunnel probe, waiting on peers that never
// answer or never take the connection, end within a second of the kill and
// store nothing.
TEST_F(TunnelProbeTest, KillEndsTunnelProbesAtOnceAndStoresNothing) {
    // Half the peers accept the connection and never answer, and the other half never take the
    // connection at all.
    int silent = lab.AddListener(kLab, 0, LabServer::Behaviour::kSilent);
    StalledPort stalled(kLab);
    std::vector<std::string> addresses;
    // i % 2 alternates the peers: odd i get the silent listener and even i get the stalled port.
    for (int i = 0; i < 20; ++i) addresses.push_back(At(kLab, i % 2 ? silent : stalled.Port()));
    ProbePass pass(addresses);
    pass.UseTunnelTargets(HttpsUrl(), LabServer::kTlsKeyword, MailHost());
    pass.shared->settings.TestDelay = 0;
    pass.shared->settings.TestAnon = 0;
    // A 30-second limit, far above the one-second bound, shows that the kill ends the probes
    // rather than a timeout.
    pass.shared->settings.Timeout = 30;
    EXPECT_LT(pass.KillAfter(10, std::chrono::milliseconds(300)), std::chrono::seconds(1));
    for (const auto& r : pass.records) {
        // -2 marks a probe that stored no result.
        EXPECT_EQ(r->https, -2);
        EXPECT_EQ(r->email, -2);
    }
}

TEST(ProbeTargets, RequestsAreExact) {
    // Both the CONNECT line and the Host header carry host:port, over HTTP/1.0.
    EXPECT_EQ(ConnectRequest("127.0.0.9:443"), "CONNECT 127.0.0.9:443 HTTP/1.0\r\nHost: 127.0.0.9:443\r\n\r\n");
    HttpsTarget target;
    ASSERT_TRUE(ParseHttpsUrl("https://www.wikipedia.org/wiki", target));
    // The request line holds only the path; Host carries the host alone when the URL names no
    // port, and host:port when it does.
    EXPECT_EQ(HttpsRequest(target),
              "GET /wiki HTTP/1.0\r\nHost: www.wikipedia.org\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(ParseHttpsUrl("https://127.0.0.9:8443/", target));
    EXPECT_EQ(HttpsRequest(target), "GET / HTTP/1.0\r\nHost: 127.0.0.9:8443\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    // Any 2xx status grants the tunnel whatever the version and reason text; a truncated status,
    // another protocol or an empty head does not.
    for (const char* head : {"HTTP/1.0 200 Connection established\r\n\r\n", "HTTP/1.1 204 x\r\n\r\n"}) {
        EXPECT_TRUE(TunnelGranted(head)) << head;
    }
    for (const char* head : {"HTTP/1.0 403 Forbidden\r\n\r\n", "HTTP/1.0 2\r\n\r\n", "SSH-2.0\r\n\r\n", ""}) {
        EXPECT_FALSE(TunnelGranted(head)) << head;
    }
}

}  // namespace
