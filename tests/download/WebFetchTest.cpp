/*
 * Checks FetchUrlText and DownloadUrlToFile against a lab server and a second lab that plays the
 * proxy by answering whole-URL requests from its own pages. The page text shows which way each
 * request went. The connection modes 0, 1 and 2 act as direct, system and download proxy, as the
 * cases show. Cancelling, silent servers, endless bodies and NUL bytes are covered as well.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "download/VendorSite.h"
#include "download/WebFetch.h"
#include "support/LabServer.h"
#include "support/TempDir.h"

namespace {

// The lab serves the pages; a second lab on another address plays a proxy
// (it answers whole-URL requests from its own pages), so each test sees
// which way a request went.
class WebFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(web.Start());
        ASSERT_TRUE(proxy.Start());
        web.SetPage("/page.txt", LabReply{200, "text/plain", "from the web", false});
        proxy.SetPage("/page.txt", LabReply{200, "text/plain", "from the proxy", false});
        // http_proxy is cleared at both ends, so a test that sets it and fails midway cannot
        // reroute later tests.
        unsetenv("http_proxy");
    }
    void TearDown() override { unsetenv("http_proxy"); }

    LabServer web{"127.0.0.9"};
    LabServer proxy{"127.0.7.2"};
};

TEST_F(WebFetchTest, EmptyUrlGivesEmptyTextWithoutTraffic) {
    // Even with a proxy given, an empty URL opens no connection at either lab.
    WebConnection viaProxy{2, proxy.HostPort(), {}};
    EXPECT_EQ(FetchUrlText("", false, 2, viaProxy), "");
    EXPECT_EQ(proxy.AcceptedCount(), 0);
    EXPECT_EQ(web.AcceptedCount(), 0);
}

TEST_F(WebFetchTest, FetchSendsTheBrowserAgentAndReturnsTheBody) {
    EXPECT_EQ(FetchUrlText(web.Url("/page.txt"), false, 2, WebConnection{}), "from the web");
    auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::string agent;
    for (const auto& [name, value] : requests[0].headers)
        if (name == "User-Agent") agent = value;
    // The fetch agent differs from the download agent checked further down.
    EXPECT_EQ(agent, kFetchAgent);
}

TEST_F(WebFetchTest, ErrorPageBodyIsReturned) {
    std::string text = FetchUrlText(web.Url("/no-such-page"), false, 2, WebConnection{});
    // A 404 answer is not an empty result: its body comes back like any other page.
    EXPECT_NE(text.find("404 Not Found"), std::string::npos);
}

TEST_F(WebFetchTest, ConnectionModesChooseTheWay) {
    setenv("http_proxy", ("http://" + proxy.HostPort()).c_str(), 1);
    struct Case {
        const char* what;
        WebConnection connection;
        bool forceDirect;
        const char* expected;
    };
    // Mode 0 ignores http_proxy. Mode 2 uses the given proxy unless forceDirect is set. Mode 1
    // takes http_proxy, or, when a desktop callback is given, the desktop's manual proxy together
    // with its exceptions.
    const Case cases[] = {
        {"direct ignores http_proxy", WebConnection{0, proxy.HostPort(), {}}, false, "from the web"},
        {"download proxy", WebConnection{2, proxy.HostPort(), {}}, false, "from the proxy"},
        {"force direct beats the download proxy", WebConnection{2, proxy.HostPort(), {}}, true, "from the web"},
        {"system mode falls back to http_proxy", WebConnection{1, "", {}}, false, "from the proxy"},
        {"system mode asks the desktop", WebConnection{1, "", [&] { return DesktopProxySetting{DesktopProxyMode::kManual, proxy.Address(), proxy.Port(), {}}; }},
         false, "from the proxy"},
        {"the desktop's exceptions go direct",
         WebConnection{1, "", [&] { return DesktopProxySetting{DesktopProxyMode::kManual, proxy.Address(), proxy.Port(), {"127.0.0.9"}}; }},
         false, "from the web"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FetchUrlText(web.Url("/page.txt"), c.forceDirect, 2, c.connection), c.expected) << c.what;
    }
    unsetenv("http_proxy");
    // With http_proxy unset and no desktop callback, system mode has no proxy and goes direct.
    EXPECT_EQ(FetchUrlText(web.Url("/page.txt"), false, 2, WebConnection{1, "", {}}), "from the web")
        << "system mode without any proxy goes direct";
    // The desktop's exceptions in libcurl's form; an entry with a blank or a
    // comma would split into others and is left out.
    EXPECT_EQ(NoProxyList({"localhost", "*.lan", "10.0.0.0/8", "bad entry", "a,b", ""}), "localhost,.lan,10.0.0.0/8");
}

// The download proxy of mode 2 has no exceptions: no_proxy of the
// environment does not send a request for a host it names around it.
TEST_F(WebFetchTest, DownloadProxyIgnoresNoProxy) {
    // Each spelling is set on its own and removed before the next one is tried.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        SCOPED_TRACE(name);
        setenv(name, "127.0.0.9,localhost", 1);
        EXPECT_EQ(FetchUrlText(web.Url("/page.txt"), false, 2, WebConnection{2, proxy.HostPort(), {}}),
                  "from the proxy");
        TempDir dir;
        // Downloading to a file follows the same rule as fetching text.
        DownloadUrlToFile(web.Url("/page.txt"), dir.File("body"), WebConnection{2, proxy.HostPort(), {}});
        EXPECT_EQ(ReadWholeFile(dir.File("body")), "from the proxy");
        unsetenv(name);
    }
}

TEST_F(WebFetchTest, NulByteCutsTheRestOfItsPiece) {
    std::string body = "abc";
    body += '\0';
    body += "lost";
    // Padding to 1023 bytes ends the first piece exactly, so the result is "abc" followed by the
    // whole second piece.
    body.resize(1023, 'x');  // the rest of the first 1023-byte piece is lost with it
    body += "second piece";
    web.SetPage("/nul.bin", LabReply{200, "application/octet-stream", body, false});
    EXPECT_EQ(FetchUrlText(web.Url("/nul.bin"), false, 2, WebConnection{}), "abcsecond piece");
}

TEST_F(WebFetchTest, UnreachableOrSilentServerGivesEmptyText) {
    RefusingPort refusing("127.0.0.9");
    // A refused connection gives empty text.
    EXPECT_EQ(FetchUrlText("http://127.0.0.9:" + std::to_string(refusing.Port()) + "/", false, 2, WebConnection{}),
              "");
    int silent = web.AddListener("127.0.0.9", 0, LabServer::Behaviour::kSilent);
    ASSERT_NE(silent, 0);
    auto started = std::chrono::steady_clock::now();
    // With a third argument of 1, the silent server must be given up within 5 seconds.
    EXPECT_EQ(FetchUrlText("http://127.0.0.9:" + std::to_string(silent) + "/", false, 1, WebConnection{}), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(WebFetchTest, CancelEndsAWaitingFetchAtOnce) {
    int silent = web.AddListener("127.0.0.9", 0, LabServer::Behaviour::kSilent);
    std::atomic<bool> cancel{false};
    WebConnection connection;
    // The fetch watches this flag, and the stopper thread sets it after 200 ms.
    connection.cancel = &cancel;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(FetchUrlText("http://127.0.0.9:" + std::to_string(silent) + "/", false, 15, connection), "");
    // Although the third argument is 15, setting the flag ends the fetch within 1.6 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1600));
    stopper.join();
    // The flag stays set, so a fetch started afterwards returns empty at once, even for a page
    // that exists.
    EXPECT_EQ(FetchUrlText(web.Url("/page.txt"), false, 2, connection), "") << "a cancelled fetch does not start";
}

TEST_F(WebFetchTest, EndlessPageIsCutAtTheLimit) {
    int endless = web.AddListener("127.0.0.9", 0, LabServer::Behaviour::kEndless);
    ASSERT_NE(endless, 0);
    std::string text = FetchUrlText("http://127.0.0.9:" + std::to_string(endless) + "/", false, 2, WebConnection{});
    // An endless body is cut to exactly kFetchTextLimit characters.
    EXPECT_EQ(text.size(), kFetchTextLimit);
}

TEST_F(WebFetchTest, DownloadWritesTheBodyWithItsOwnAgent) {
    TempDir dir;
    // 12 bytes, including a NUL and the gzip magic bytes. The file must receive all of them,
    // unlike fetched text, which is cut at a NUL.
    std::string body("gz\0\x1f\x8b binary", 12);
    web.SetPage("/list.bin", LabReply{200, "application/octet-stream", body, false});
    DownloadUrlToFile(web.Url("/list.bin"), dir.File("temp.dat"), WebConnection{});
    EXPECT_EQ(ReadWholeFile(dir.File("temp.dat")), body);
    std::string agent;
    for (const auto& [name, value] : web.Requests().back().headers)
        if (name == "User-Agent") agent = value;
    EXPECT_EQ(agent, kDownloadAgent);
}

TEST_F(WebFetchTest, DownloadThatCannotOpenLeavesTheFileAlone) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("temp.dat"), "older reply"));
    RefusingPort refusing("127.0.0.9");
    DownloadUrlToFile("http://127.0.0.9:" + std::to_string(refusing.Port()) + "/getproxylist.php",
                      dir.File("temp.dat"), WebConnection{});
    // A refused connection leaves the older reply in place rather than truncating the file.
    EXPECT_EQ(ReadWholeFile(dir.File("temp.dat")), "older reply");
    // The proxy lab has no /list.bin, so its error page overwrites the file.
    DownloadUrlToFile(web.Url("/list.bin"), dir.File("temp.dat"), WebConnection{2, proxy.HostPort(), {}});
    EXPECT_NE(ReadWholeFile(dir.File("temp.dat")), "older reply") << "an error page is a body like any other";
}

TEST(VendorPageUrl, BuildsEveryPageFromTheSetting) {
    EXPECT_EQ(VendorPageUrl("127.0.0.9:8080", kJudgeListPage), "http://127.0.0.9:8080/proxyjudge.html");
    EXPECT_EQ(VendorPageUrl("http://vendor.example/", kVersionPage), "http://vendor.example/vnt_version.html");
    EXPECT_EQ(VendorPageUrl(" lists.example.org:8080 ", kVersionPage), "http://lists.example.org:8080/vnt_version.html");
}

TEST(VendorPageUrl, NoListServiceGivesNoAddress) {
    // Empty is the shipped default; the host name earlier versions shipped
    // as a stand-in names no server and means the same.
    for (const char* site : {"", "  ", "http://", "www.vantor.example", "WWW.Vantor.Example", "http://www.vantor.example/"}) {
        // Blank settings, a bare scheme, and that host name without a port, in any letter case or
        // with scheme and slash, count as no list service. With a port, the same host counts as
        // configured.
        EXPECT_FALSE(ListServiceConfigured(site)) << site;
        EXPECT_EQ(VendorPageUrl(site, kVersionPage), "") << site;
    }
    EXPECT_TRUE(ListServiceConfigured("www.vantor.example:8080"));
    EXPECT_TRUE(ListServiceConfigured("127.0.0.9:9"));
}

}  // namespace
