/*
 * Runs CListDownload end to end against a LabServer that serves CListService's lists.
 * RecordingDownloadHost takes the window's place: it counts each callback and applies empties,
 * imports and settings to a real ModelFixture, so tests can check list contents, log text,
 * questions and messages. Each test starts with two addresses in the model and with the normal and
 * premium list files written before the server starts. Most tests call Run and check the outcome
 * once it returns. The cancellation test uses Start, Cancel and Running instead.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ServeLists.h"
#include "download/ListDownload.h"
#include "download/ListReply.h"
#include "model/ModelFixture.h"
#include "download/GZip.h"
#include "download/WebFetch.h"
#include "support/LabServer.h"
#include "support/ListdProcess.h"

namespace {

// The window's side of the download, over a real list model.
class RecordingDownloadHost : public IDownloadHost {
public:
    // Holds a reference to the fixture, so the fixture must outlive the host.
    explicit RecordingDownloadHost(ModelFixture& m) : m_(m) {}
    // Every call appends, so a test sees the whole sequence of busy states across runs.
    void SetBusyState(int state) override { busy.push_back(state); }
    bool AutoFreshFlag() override { return autoFresh; }
    // Clearing AskAutoEmpty together with storing the answer is what keeps the emptying question
    // from being asked on a later run.
    void StoreAutoEmpty(bool on) override {
        m_.settings.AutoEmpty = on ? 1 : 0;
        m_.settings.AskAutoEmpty = 0;
        ++stores;
    }
    // Refreshing the view after clearing lets later Addresses() calls see the emptied model.
    void EmptyList() override {
        m_.list.Clear();
        m_.model.ShowAllRefresh();
        ++empties;
    }
    // Text replies import with kImportText, while file imports keep the source value the caller
    // passes.
    int ImportListText(std::string text) override { return m_.model.ImportServiceList(text, kImportText); }
    int ImportListFile(const std::string& path, int source) override {
        return m_.model.ImportServiceList(path, source);
    }
    void HandToAutoSwitching() override { ++handOvers; }
    void SaveDownloadedList() override { ++saves; }
    // Records the count and time strings; the returned answer, true by default, is followed here
    // by one PostTestAll call.
    bool ShowFinishDialog(const std::string& count, const std::string& time) override {
        finish.emplace_back(count, time);
        return finishAnswer;
    }
    void PostTestAll() override { ++testAlls; }
    void OpenHomePage() override { ++homePages; }
    // Turning autoFresh off means a later AutoFreshFlag() call reports the refresh as stopped.
    void StopAutoRefresh() override {
        autoFresh = false;
        ++autoStops;
    }

    std::vector<int> busy;
    bool autoFresh = false;
    bool finishAnswer = true;
    int stores = 0, empties = 0, handOvers = 0, saves = 0, testAlls = 0, homePages = 0, autoStops = 0;
    std::vector<std::pair<std::string, std::string>> finish;

private:
    ModelFixture& m_;
};

void SetChangeTime(const std::string& path, long seconds) {
    timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

class ListDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteWholeFile(lists.File("normal.txt"), "1.2.3.4:80\r\n5.6.7.8:3128\r\n9.10.11.12:8080\r\n"));
        // 86400 * 20000 is whole days, so only 3725 seconds remain as time of day: 1 h 2 min 5 s,
        // the 1:02:05 GMT that the normal list reports.
        SetChangeTime(lists.File("normal.txt"), 86400L * 20000 + 3725);
        ASSERT_TRUE(WriteWholeFile(lists.File("premium.txt"), "21.1.1.1:80#1#US\r\n22.2.2.2:8080#2#DE\r\n"));
        // The service reads both files from the lists folder, and ServeLists binds its pages to
        // the lab before Start.
        service = std::make_unique<CListService>(lists.Path());
        ServeLists(web, *service);
        ASSERT_TRUE(web.Start());
        m.Add("100.1.1.1", "80");
        m.Add("100.2.2.2", "8080");
        m.model.ShowAllRefresh();
    }

    // Copies the model's settings at the moment of the call, so tests change m.settings before
    // calling Job or edit job.settings afterwards. The data folder gets a trailing slash and pause
    // is zero.
    DownloadJob Job(int listType) const {
        DownloadJob job;
        job.listType = listType;
        job.settings = m.settings;
        job.settings.VendorSite = web.HostPort();
        job.settings.ClientId = "testclient";
        job.dataFolder = m.folder.Path() + "/";
        job.pause = std::chrono::milliseconds(0);
        return job;
    }
    std::string Log() const { return m.ui.LogText(); }
    bool Has(const std::string& text) const { return Log().find(text) != std::string::npos; }

    TempDir lists{"vantor-lists"};
    std::unique_ptr<CListService> service;
    LabServer web{"127.0.0.9"};
    ModelFixture m;
    // Members are initialised in declaration order. host needs m, and download needs m.ui and
    // host, so m must stay declared above both.
    RecordingDownloadHost host{m};
    CListDownload download{m.ui, host};
};

TEST_F(ListDownloadTest, NormalListIsDecodedImportedAndOffersATest) {
    // Answering no stores AutoEmpty 0, logs the Disable line and shows the menu hint as a message.
    m.ui.QueueAnswer(false);  // the emptying question
    download.Run(Job(kListNormal));

    // The two addresses from SetUp plus the three of normal.txt.
    EXPECT_EQ(m.Addresses().size(), 5u);
    EXPECT_EQ(download.LastDownloadCount(), 3);
    EXPECT_EQ(m.ui.ClearCount(), 1);  // ProxyOption 0 starts with an empty log
    EXPECT_TRUE(Has("Download proxy list (updated at 1:02:05 GMT)...\r\n"));
    EXPECT_TRUE(Has("Get 3 proxy from " + web.HostPort() + " successfully.\r\n"));
    EXPECT_TRUE(Has("Disable empty the list before downloading new list.\r\n"));
    ASSERT_EQ(m.ui.Questions().size(), 1u);
    EXPECT_EQ(m.ui.Messages(),
              std::vector<std::string>{"Later you can enable this option by clicking the menu \"List\" -> \"Empty list "
                                       "before download\" ."});
    EXPECT_EQ(host.stores, 1);
    EXPECT_EQ(host.finish, (std::vector<std::pair<std::string, std::string>>{{"3", "1:02 GMT"}}));
    EXPECT_EQ(host.testAlls, 1);
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(host.busy, std::vector<int>{0});
    // Both working files are left empty after a successful download.
    EXPECT_EQ(ReadWholeFile(m.folder.File("temp.dat")), "");
    EXPECT_EQ(ReadWholeFile(m.folder.File("temp2.dat")), "");

    const std::vector<LabRequest> requests = web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // v=110 and an empty email parameter are sent even when no email is set; the type parameter
    // follows the list type.
    EXPECT_EQ(requests[0].target, "/getproxylist.php?v=110&id=testclient&email=&type=normal");
    std::string agent;
    for (const auto& [name, value] : requests[0].headers)
        if (name == "User-Agent") agent = value;
    EXPECT_EQ(agent, kDownloadAgent);
}

TEST_F(ListDownloadTest, EmptyingIsAskedOnceAndThenEmptiesBeforeEachList) {
    // Yes stores AutoEmpty 1 and removes the two SetUp addresses before the import, leaving only
    // the premium pair.
    m.ui.QueueAnswer(true);
    download.Run(Job(kListPremium));
    EXPECT_TRUE(Has("Enable empty the list before downloading new list.\r\n"));
    EXPECT_EQ(m.settings.AutoEmpty, 1);
    EXPECT_EQ(m.settings.AskAutoEmpty, 0);
    EXPECT_TRUE(Has("Empty the list before downloading the new list.\r\n"));
    EXPECT_EQ(m.Addresses(), (std::vector<std::string>{"21.1.1.1:80", "22.2.2.2:8080"}));

    // The second run asks nothing but empties again, so the count stays at two and empties reaches
    // 2.
    download.Run(Job(kListPremium));
    EXPECT_EQ(m.ui.Questions().size(), 1u);
    EXPECT_EQ(host.empties, 2);
    EXPECT_EQ(m.Addresses().size(), 2u);
}

TEST_F(ListDownloadTest, PremiumListIsAServiceListWithItsWord) {
    m.settings.AskAutoEmpty = 0;
    m.settings.ServiceEmail = "me@example.org";
    download.Run(Job(kListPremium));
    EXPECT_TRUE(Has("Download premium list (updated one minute ago)...\r\n"));
    EXPECT_TRUE(Has("Get 2 working proxy from " + web.HostPort() + " successfully.\r\n"));
    // The premium list shows no finish dialog. Its two records are imported as good with latency
    // 1000, beside the SetUp pair.
    EXPECT_TRUE(host.finish.empty());
    EXPECT_EQ(m.Addresses().size(), 4u);
    int good = 0;
    for (const CProxyRecord* r : m.list.master)
        if (r->status == kStatusGood && r->latency == 1000) ++good;
    EXPECT_EQ(good, 2);
    EXPECT_EQ(web.Requests().at(0).target, "/getproxylist.php?v=110&id=testclient&email=me@example.org&type=premium");
}

// The list service hands out the lists as the operator wrote them, kinds
// and all, and the download takes each address with the kind its scheme
// names; a bare address is HTTP there, whatever Load List would make of it.
TEST_F(ListDownloadTest, KindsGivenToTheListServiceArriveWithTheirKinds) {
    // The listd program is located through the build directory; without it the test is skipped,
    // not failed.
    if (ListdProcess::Program().empty()) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    TempDir given{"vantor-kinds"};
    // Mixes scheme prefixes, a bare address, LF and CRLF endings, and two addresses on one line
    // split by a space.
    const std::string normal = "socks5://10.5.0.1:1080\r\n10.5.0.2:3128\r\nsocks4://10.5.0.3:1080 socks4a://10.5.0.4:1080\n";
    const std::string premium = "socks5://10.5.1.1:1080#1#US\r\n10.5.1.2:8080#2#DE\r\nsocks4://10.5.1.3:1080#1#FR\r\n";
    ASSERT_TRUE(WriteWholeFile(given.File("normal.txt"), normal));
    ASSERT_TRUE(WriteWholeFile(given.File("premium.txt"), premium));
    ListdProcess listd;
    ASSERT_TRUE(listd.Start({"--lists", given.Path(), "--listen", "127.0.0.9:0"})) << listd.Output();

    auto reply = [&](int type) { return FetchUrlText(ListRequestUrl(listd.Site(), "id", "", type), true, 5, {}); };
    // The premium reply is plain: "#list\n" followed by the file unchanged.
    EXPECT_EQ(reply(kListPremium), "#list\n" + premium);
    DownloadUrlToFile(ListRequestUrl(listd.Site(), "id", "", kListNormal), given.File("normal.reply"), {});
    // The normal reply is encoded, and everything after its first line is gzip data that
    // decompresses back to the file byte for byte.
    const ListReplyHead head = ParseReplyHead(ReadReplyFirstLine(given.File("normal.reply")));
    ASSERT_TRUE(head.encoded) << head.firstLine;
    ASSERT_TRUE(CopyReplyRemainder(given.File("normal.reply"), given.File("normal.gz"), head.firstLine.size()));
    zlib::CGZip gzip;
    ASSERT_TRUE(gzip.Open(given.File("normal.gz"), zlib::CZipper::kRead));
    std::string served;
    EXPECT_EQ(gzip.ReadAllText(served), zlib::CGZip::ReadResult::kOk);
    EXPECT_EQ(served, normal);

    // SOCKS5 as the import kind does not reach bare addresses, which still arrive as HTTP. The
    // first run empties the SetUp pair and the second keeps the normal list, so seven records
    // remain.
    m.settings.ImportKind = "SOCKS5";
    m.settings.AskAutoEmpty = 0;
    m.settings.AutoEmpty = 1;
    DownloadJob job = Job(kListNormal);
    job.settings.VendorSite = listd.Site();
    download.Run(job);
    job.listType = kListPremium;
    job.settings.AutoEmpty = 0;
    download.Run(job);
    std::vector<std::string> kinds;
    for (const CProxyRecord* r : m.list.master) kinds.push_back(std::string(ProxyKindName(r->kind)) + " " + r->AddressText());
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"HTTP 10.5.0.2:3128", "HTTP 10.5.1.2:8080", "SOCKS4 10.5.0.3:1080",
                                               "SOCKS4 10.5.0.4:1080", "SOCKS4 10.5.1.3:1080", "SOCKS5 10.5.0.1:1080",
                                               "SOCKS5 10.5.1.1:1080"}));
}

TEST_F(ListDownloadTest, ConnectionLineFollowsProxyOption) {
    m.settings.AskAutoEmpty = 0;
    DownloadJob job = Job(kListPremium);
    job.settings.ProxyOption = 2;
    job.settings.ProxyDownload = web.HostPort();  // the lab answers whole-URL requests as a proxy would
    job.connection = WebConnection{2, web.HostPort(), {}};
    download.Run(job);
    // rfind at position 0 only matches at the start, so the connection line must open the log.
    EXPECT_EQ(Log().rfind("Connecting to " + web.HostPort() + " using proxy " + web.HostPort() + "\r\n", 0), 0u);
    EXPECT_TRUE(Has("Get 2 working proxy"));
}

TEST_F(ListDownloadTest, EveryFailureLeavesTheListAsItWas) {
    const std::string gz = CListService::Gzip(std::string(200000, '7'));
    std::string corrupt = gz;
    // The bound on the size keeps the loop inside the stream even if it were shorter than 80
    // bytes.
    for (std::size_t i = 20; i < 80 && i < corrupt.size(); ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x33);
    // An encoded, dated head, so the last three cases can fail only at decompression.
    const std::string head = "#list#encode#update@60#\n";
    struct Case {
        const char* what;
        std::string body;
        const char* message;  // the message box, or the generic failure text when null
    };
    // The first line is read only up to kFirstLineLimit characters, so the 10,000-character case
    // hides its #list marker and counts as no list. The binary case starts with gzip bytes but has
    // no marker either.
    const Case cases[] = {
        {"an empty reply", "", nullptr},
        {"a binary reply", std::string("\x1f\x8b\x08\0\xff\xfe\x01\x02", 8), nullptr},
        {"a first line of 10,000 characters", std::string(10000, 'q') + "#list\n", nullptr},
        {"a cut gzip stream", head + gz.substr(0, gz.size() / 3), kCouldNotReadFile},
        {"a damaged gzip stream", head + corrupt, kCouldNotReadFile},
        {"a stream far larger than any list", head + CListService::Gzip(std::string(3u << 20, ' ')), kCouldNotReadFile},
    };
    // With AutoEmpty 1, a run that emptied the list before checking the reply would change it, and
    // the comparison with before catches that.
    m.settings.AutoEmpty = 1;  // nothing may be emptied before the reply is known good
    const std::vector<std::string> before = m.Addresses();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        web.SetPage("/getproxylist.php", LabReply{200, "application/octet-stream", c.body, false});
        // A fresh UI and host for each case keep one case's counts and messages out of the next.
        RecordingUi ui;
        RecordingDownloadHost failing(m);
        CListDownload d(ui, failing);
        DownloadJob job = Job(kListNormal);
        // A 1 MiB limit, so the 3 MiB stream of spaces is refused.
        job.decompressedLimit = 1u << 20;
        d.Run(job);
        EXPECT_EQ(m.Addresses(), before);
        EXPECT_EQ(failing.empties + failing.saves + failing.testAlls, 0);
        EXPECT_EQ(failing.busy, std::vector<int>{0});
        EXPECT_TRUE(ui.Questions().empty());
        EXPECT_NE(ui.LogText().find(DownloadFailedText(job.settings.VendorSite)), std::string::npos);
        // Replies that are no list show the generic failure text, and replies that are lists but
        // cannot be read show kCouldNotReadFile.
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{c.message ? std::string(c.message)
                                                                    : DownloadFailedText(job.settings.VendorSite)});
    }
}

TEST_F(ListDownloadTest, UnreachableServiceReadsTheOldReplyAgain) {
    m.settings.AskAutoEmpty = 0;
    RefusingPort refusing("127.0.0.9");
    DownloadJob job = Job(kListPremium);
    job.settings.VendorSite = "127.0.0.9:" + std::to_string(refusing.Port());
    // Nothing answers on the refusing port, so the first run fails with the generic message.
    download.Run(job);
    EXPECT_EQ(m.ui.Messages(), std::vector<std::string>{DownloadFailedText(job.settings.VendorSite)});
    // A failed reply stays in temp.dat, and a later download that cannot
    // reach the service reads it again.
    ASSERT_TRUE(WriteWholeFile(m.folder.File("temp.dat"), "#list\n31.1.1.1:80#1#US\n"));
    // The service is still unreachable, so the run falls back to the reply in temp.dat and imports
    // its one address.
    download.Run(job);
    EXPECT_TRUE(Has("Get 1 working proxy"));
}

TEST_F(ListDownloadTest, WithoutAListServiceNothingIsAskedAndNothingOldIsRead) {
    ASSERT_TRUE(WriteWholeFile(m.folder.File("temp.dat"), "#list\n31.1.1.1:80#1#US\n"));
    DownloadJob job = Job(kListPremium);
    // An empty VendorSite means no list service. The lab accepts no connection, and temp.dat is
    // not read even though it holds a list.
    job.settings.VendorSite = "";
    download.Run(job);
    EXPECT_TRUE(Has(kNoListServiceLine));
    EXPECT_EQ(m.ui.Messages(), std::vector<std::string>{DownloadFailedText("")});
    EXPECT_EQ(m.Addresses().size(), 2u);
    EXPECT_EQ(web.AcceptedCount(), 0);
}

TEST_F(ListDownloadTest, OutOfDateClientIsSentToTheHomePage) {
    // A first line of "#update" marks the client out of date. The queued yes opens the home page,
    // and the refresh is stopped because autoFresh was on.
    web.SetPage("/getproxylist.php", LabReply{200, "text/plain", "#update\n", false});
    host.autoFresh = true;
    m.ui.QueueAnswer(true);
    download.Run(Job(kListPremium));
    const std::string text = OutOfDateText("http://" + web.HostPort() + "/");
    EXPECT_NE(text.find("Your Vantor is out of date.\r\nIn order to get the proxy list, please update your VNT at:\r\n"),
              std::string::npos);
    EXPECT_TRUE(Has(text));
    EXPECT_EQ(m.ui.Questions(), std::vector<std::string>{text + "\r\nWould you like to open VNT homepage now?"});
    EXPECT_EQ(host.homePages, 1);
    EXPECT_EQ(host.autoStops, 1);
    EXPECT_TRUE(m.ui.Messages().empty());
}

TEST_F(ListDownloadTest, AutomaticRefreshKeepsItsCycleAndHandsTheListOn) {
    m.settings.AskAutoEmpty = 0;
    host.autoFresh = true;
    download.Run(Job(kListPremium));
    // With automatic refresh the only busy state is 3 instead of 0, and the list is handed to auto
    // switching once.
    EXPECT_EQ(host.busy, std::vector<int>{3});
    EXPECT_EQ(host.handOvers, 1);

    // A reply without a marker fails. Under automatic refresh the busy states go to 0 and back to
    // 3, no message box appears and nothing is handed over.
    web.SetPage("/getproxylist.php", LabReply{200, "text/plain", "nothing here", false});
    download.Run(Job(kListPremium));
    EXPECT_EQ(host.busy, (std::vector<int>{3, 0, 3}));  // the failure is only logged
    EXPECT_TRUE(m.ui.Messages().empty());
    EXPECT_EQ(host.handOvers, 1);
}

TEST_F(ListDownloadTest, EncodedReplyWithoutDateAddsNothing) {
    m.settings.AskAutoEmpty = 0;
    // Encoded but without an update date: nothing is imported, and the dialog time reads 12:00
    // GMT.
    web.SetPage("/getproxylist.php", LabReply{200, "text/plain", "#list#encode\n", false});
    download.Run(Job(kListNormal));
    EXPECT_TRUE(Has("Get 0 proxy from " + web.HostPort() + " successfully.\r\n"));
    EXPECT_EQ(host.finish, (std::vector<std::pair<std::string, std::string>>{{"0", "12:00 GMT"}}));
    EXPECT_EQ(m.Addresses().size(), 2u);
}

TEST_F(ListDownloadTest, AStalledServiceIsLeftWhenTheDownloadIsCancelled) {
    // The silent listener accepts connections but never answers, so the download keeps waiting
    // until it is cancelled.
    const int silent = web.AddListener("127.0.0.9", 0, LabServer::Behaviour::kSilent);
    ASSERT_GT(silent, 0);
    DownloadJob job = Job(kListNormal);
    job.settings.VendorSite = "127.0.0.9:" + std::to_string(silent);
    ASSERT_TRUE(download.Start(job));
    EXPECT_FALSE(download.Start(job));  // one download at a time
    // The pause gives the worker time to connect and wait on the silent reply before Cancel.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    download.Cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(download.Running());
    EXPECT_EQ(m.Addresses().size(), 2u);
    EXPECT_TRUE(m.ui.Messages().empty());
    // A cancelled download sets no busy state, shows no message and leaves the list alone.
    EXPECT_TRUE(host.busy.empty());
}

}  // namespace

// The texts of a download name the list service the user set, and offer no
// address that nobody reads.
TEST(ListDownloadTexts, NameTheServicesHost) {
    // The vendor site is trimmed and stripped of its scheme and trailing slash before it enters
    // the text. An empty site gets its own line, which names no host.
    const struct {
        const char* vendorSite;
        std::string failed;
    } cases[] = {
        {"lists.example.org:8080",
         "Downloading proxy list from lists.example.org:8080 failed.\r\nPlease try it again, or ask whoever runs "
         "lists.example.org:8080 for help.\r\nThank you.\r\n"},
        {" http://127.0.0.9/ ",
         "Downloading proxy list from 127.0.0.9 failed.\r\nPlease try it again, or ask whoever runs 127.0.0.9 for "
         "help.\r\nThank you.\r\n"},
        {"", "Downloading proxy list failed: no list service is configured.\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(DownloadFailedText(c.vendorSite), c.failed) << c.vendorSite;
    // The finish dialog's line names whatever host is passed in.
    EXPECT_EQ(FinishDialogTexts("7", "1:02 GMT", "lists.example.org").got, "Get 7 proxy from lists.example.org successfully.");
}
