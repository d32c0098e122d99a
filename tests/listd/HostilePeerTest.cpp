// The service as a peer on the same network would try it: each test would
// fail on a server that keeps requests, copies the list per connection,
// never times out, reads lists on its serving thread or follows links.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "download/ListReply.h"
#include "download/WebFetch.h"
#include "support/ListdProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A list file of about megabytes MB of random "a.b.c.d:port" lines, which
// compress about as badly as real lists do.
void WriteRandomList(const std::string& path, std::size_t megabytes) {
    // A fixed seed, so each run writes the same lines.
    std::mt19937 random(7);
    std::string text;
    text.reserve(megabytes << 20);
    char line[32];
    // Stops at the first line that reaches megabytes MiB, so the text ends at most one line past
    // that size; 16 gives just over 16,777,216 bytes.
    while (text.size() < (megabytes << 20)) {
        const unsigned r = random();
        std::snprintf(line, sizeof line, "%u.%u.%u.%u:%u\n", r >> 24, (r >> 16) & 255, (r >> 8) & 255, r & 255,
                      static_cast<unsigned>(random() % 65536));
        text += line;
    }
    // A fatal assertion here returns from this helper only; the calling test goes on with whatever
    // was written.
    ASSERT_TRUE(WriteWholeFile(path, text));
}

// Success means a status line "HTTP/1.x 200", with the code at offset 9, after "HTTP/1.1 ". An
// empty reply, as from a closed connection, fails the first test and is never compared.
bool Answered(const std::string& reply) { return reply.rfind("HTTP/1.", 0) == 0 && reply.compare(9, 3, "200") == 0; }

// Adds padding headers of 61 or 62 bytes until the head reaches headerBytes, then the blank line.
// For 600 it starts from 31 bytes, takes ten pads to reach 641, and adds 2 for the end: 643 in
// all.
std::string HeadWithHeaders(std::size_t headerBytes) {
    std::string head = "GET /ip HTTP/1.0\r\nHost: lists\r\n";
    for (int i = 0; head.size() < headerBytes; ++i) head += "X-Pad-" + std::to_string(i) + ": " + std::string(50, 'p') + "\r\n";
    return head + "\r\n";
}

// Port 0 lets the system pick the port, which ListdProcess reports. Extra arguments go after the
// folder and address, and the descriptor limit is handed to ListdProcess::Start as given. The
// process output is printed when the start fails.
void Start(ListdProcess& listd, const TempDir& lists, std::vector<std::string> more = {},
           unsigned long descriptorLimit = 0) {
    std::vector<std::string> args{"--lists", lists.Path(), "--listen", "127.0.0.9:0"};
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_TRUE(listd.Start(args, descriptorLimit)) << listd.Output();
}

// HTTP/1.1 without "Connection: close", so the server may keep the connection open after the
// reply.
constexpr char kPremiumRequest[] = "GET /getproxylist.php?v=110&type=premium HTTP/1.1\r\nHost: lists\r\n\r\n";

TEST(HostilePeer, RequestHeadsAreNotKept) {
    if (ListdProcess::Program().empty()) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    TempDir lists;
    ListdProcess listd;
    Start(listd, lists);
    struct Case {
        const char* what;
        std::size_t headBytes;
        bool answered;
    };
    // Heads of 600 and 4000 bytes must be answered and one of 60000 must not, so the server's
    // limit lies between them.
    for (const Case& c : {Case{"a usual head", 600, true}, Case{"a head of 4 kB", 4000, true},
                          Case{"a head of 60 kB", 60000, false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Answered(Exchange(listd.Address(), listd.Port(), HeadWithHeaders(c.headBytes), 5s)), c.answered);
    }
    // Measured after the three cases above, so only the repeated requests below count toward the
    // growth.
    const long before = listd.ResidentKb();
    const std::string large = HeadWithHeaders(60000);
    const std::string usual = HeadWithHeaders(600);
    for (int i = 0; i < 300; ++i) Exchange(listd.Address(), listd.Port(), large, 5s);
    for (int i = 0; i < 1000; ++i) Exchange(listd.Address(), listd.Port(), usual, 5s);
    // 300 heads of 60 kB kept would be 18 MB.
    EXPECT_LT(listd.ResidentKb() - before, 6 * 1024);
}

TEST(HostilePeer, DownloadsShareOneCopyAndSilentOnesAreClosed) {
    if (ListdProcess::Program().empty()) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    TempDir lists;
    // 16 MB of badly compressing text, so that a copy per connection would show in resident
    // memory.
    WriteRandomList(lists.File("premium.txt"), 16);
    ListdProcess listd;
    Start(listd, lists, {"--idle-timeout", "2"});
    const long before = listd.ResidentKb();
    const int descriptors = listd.OpenDescriptors();
    std::vector<int> stuck;
    for (int i = 0; i < 24; ++i) {
        const int fd = ConnectFrom("127.0.0.1", listd.Address(), listd.Port(), 4096);
        ASSERT_GE(fd, 0);
        // sizeof counts the terminating NUL, hence the minus one; MSG_NOSIGNAL keeps a closed
        // socket from raising SIGPIPE in the test.
        ASSERT_EQ(send(fd, kPremiumRequest, sizeof kPremiumRequest - 1, MSG_NOSIGNAL), ssize_t(sizeof kPremiumRequest - 1));
        stuck.push_back(fd);
    }
    // The replies are never read, so the server's sends fill the buffers and stall; the pause lets
    // the server reach that state.
    std::this_thread::sleep_for(1s);
    // A copy per connection would be 24 x 16 MB.
    EXPECT_LT(listd.ResidentKb() - before, 8 * 1024);
    // While stalled, all 24 connections must still be open. With --idle-timeout 2 they must then
    // close within the 6-second wait, bringing the count back to the baseline.
    EXPECT_GE(listd.OpenDescriptors(), descriptors + 24);
    const auto deadline = Clock::now() + 6s;
    while (listd.OpenDescriptors() > descriptors && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
    EXPECT_LE(listd.OpenDescriptors(), descriptors) << "clients that stopped reading are still connected";
    for (int fd : stuck) close(fd);
}

TEST(HostilePeer, IdleConnectionsEndAndNoOneIsLockedOut) {
    if (ListdProcess::Program().empty()) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    TempDir lists;
    ListdProcess listd;
    // Fewer descriptors than idle clients: past them a server that does not
    // bound its connections fails accept() without end.
    Start(listd, lists, {"--head-timeout", "2"}, 128);
    std::vector<int> idle;
    // 10 source addresses times 20 gives 200 idle clients, more than the 128 descriptors allowed.
    for (int source = 1; source <= 10; ++source)
        for (int i = 0; i < 20; ++i) {
            const int fd = ConnectFrom("127.0.3." + std::to_string(source), listd.Address(), listd.Port());
            ASSERT_GE(fd, 0);
            idle.push_back(fd);
        }
    const char drip = 'G';  // one byte of a head that never ends
    for (int fd : idle) send(fd, &drip, 1, MSG_NOSIGNAL);
    // After a short settle, CPU use over 1.5 s must stay under 0.3 s, so the server may not loop
    // busily over the 200 half-sent heads.
    std::this_thread::sleep_for(300ms);
    const double cpu = listd.CpuSeconds();
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT(listd.CpuSeconds() - cpu, 0.3) << "the service spins";
    bool served = false;
    const auto deadline = Clock::now() + 6s;
    // The fetch must succeed within 6 s and be answered with the client's own address, 127.0.0.1.
    while (!served && Clock::now() < deadline)
        served = FetchUrlText("http://" + listd.Site() + "/ip", true, 1, WebConnection{}) == "127.0.0.1";
    EXPECT_TRUE(served) << "a new client is locked out";
    int ended = 0;
    for (int fd : idle) {
        // Each idle connection waits for what remains of the same 6-second deadline, never less
        // than 1 ms; ended counts those the server closed.
        ended += PeerCloses(fd, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::max(deadline - Clock::now(), Clock::duration(1ms))));
        close(fd);
    }
    EXPECT_EQ(ended, static_cast<int>(idle.size()));
}

TEST(HostilePeer, ReadingALargeChangedListHoldsUpNoOtherRequest) {
    if (ListdProcess::Program().empty()) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    TempDir lists;
    ASSERT_TRUE(WriteWholeFile(lists.File("normal.txt"), "1.2.3.4:80\n"));
    ListdProcess listd;
    Start(listd, lists);
    // The 48 MB list replaces the small one only after the service has started, so the first list
    // request must read it anew.
    WriteRandomList(lists.File("normal.new"), 48);
    // rename swaps the file in one step, as operators replace lists.
    ASSERT_EQ(std::rename(lists.File("normal.new").c_str(), lists.File("normal.txt").c_str()), 0);
    std::string list;
    std::thread download([&] {
        // Runs on its own thread, so the /ip requests below overlap the read of the large list.
        list = Exchange(listd.Address(), listd.Port(), "GET /getproxylist.php?v=110&type=normal HTTP/1.0\r\n\r\n", 60s);
    });
    std::this_thread::sleep_for(50ms);
    auto slowest = Clock::duration::zero();
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        EXPECT_TRUE(Answered(Exchange(listd.Address(), listd.Port(), "GET /ip HTTP/1.0\r\n\r\n", 20s)));
        slowest = std::max(slowest, Clock::now() - start);
        std::this_thread::sleep_for(100ms);
    }
    download.join();
    // Even the slowest of the ten /ip replies must take under half a second while the large list
    // is read.
    EXPECT_LT(slowest, 500ms);
    EXPECT_NE(list.find("\r\n\r\n#list#encode#update@"), std::string::npos);
    // Random lines compress badly, so the encoded 48 MB list stays over 8 MB, which the one-line
    // old list could not reach.
    EXPECT_GT(list.size(), 8u << 20) << "the new list was not served";
}

TEST(HostilePeer, OnlyRegularFilesInTheFolderAreServed) {
    if (ListdProcess::Program().empty()) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    TempDir outside;
    ASSERT_TRUE(WriteWholeFile(outside.File("secret.txt"), "9.9.9.9:99#1#US outside-secret\n"));
    TempDir lists;
    struct Case {
        ListType type;
        const char* file;
        std::string target;  // a link to it; empty: a named pipe
        const char* leak;    // what the target holds
    };
    const Case cases[] = {
        {kListNormal, "normal.txt", "/etc/passwd", "root:"},
        {kListPremium, "premium.txt", "/proc/self/environ", "PATH="},
        {kListGoogle, "google.txt", outside.File("secret.txt"), "outside-secret"},
        {kListHttps, "https.txt", "", "#list"},
    };
    for (const Case& c : cases) {
        if (c.target.empty()) {
            // A named pipe with no writer: opening it for reading would wait without end.
            ASSERT_EQ(mkfifo(lists.File(c.file).c_str(), 0600), 0);
        } else {
            ASSERT_EQ(symlink(c.target.c_str(), lists.File(c.file).c_str()), 0);
        }
    }
    ListdProcess listd;
    Start(listd, lists);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string reply = FetchUrlText(ListRequestUrl(listd.Site(), "id", "", c.type), true, 5, WebConnection{});
        // Neither a list marker nor any of the target's text may appear in the reply.
        EXPECT_FALSE(ParseReplyHead(reply).hasList) << reply;
        EXPECT_EQ(reply.find(c.leak), std::string::npos);
    }
    // A served list replaced by a link stops being served.
    ASSERT_EQ(std::remove(lists.File("google.txt").c_str()), 0);
    // A regular file under the same name is served, which shows the name itself is allowed; the
    // link put back after it must not be.
    ASSERT_TRUE(WriteWholeFile(lists.File("google.txt"), "8.8.8.8:80#1#US\n"));
    EXPECT_EQ(FetchUrlText(ListRequestUrl(listd.Site(), "id", "", kListGoogle), true, 5, WebConnection{}),
              "#list\n8.8.8.8:80#1#US\n");
    ASSERT_EQ(std::remove(lists.File("google.txt").c_str()), 0);
    ASSERT_EQ(symlink(outside.File("secret.txt").c_str(), lists.File("google.txt").c_str()), 0);
    const std::string reply = FetchUrlText(ListRequestUrl(listd.Site(), "id", "", kListGoogle), true, 5, WebConnection{});
    EXPECT_FALSE(ParseReplyHead(reply).hasList);
    EXPECT_EQ(reply.find("outside-secret"), std::string::npos);
}

}  // namespace
