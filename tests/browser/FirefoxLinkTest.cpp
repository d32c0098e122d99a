/*
 * Checks the browser link: the text form of a state and its parse, the notifier that pushes states
 * to the add-on's port, and the listener that answers the add-on's greeting. The notifier tests
 * push many states quickly and then look at what the listening double received. They check the
 * order of arrival, the Sent and Failed counters, and how long the notifier's destructor takes.
 * The listener tests connect with exact and near-miss greetings, silent or reset peers, junk and a
 * burst of idle connections. Each time they count how often the callback given to Start runs.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "browser/FirefoxHostProtocol.h"
#include "browser/FirefoxLink.h"
#include "support/SwitchTestSupport.h"

using namespace std::chrono_literals;

TEST(FirefoxStateMessage, ThreeLinesEndedByCrLf) {
    EXPECT_EQ(FirefoxStateMessage(1, "10.0.0.5", "3128"), "1\r\n10.0.0.5\r\n3128\r\n");
    // Mode 0 writes "--" for host and port and ignores the values passed in, as the next line
    // shows.
    EXPECT_EQ(FirefoxStateMessage(0, "", ""), "0\r\n--\r\n--\r\n");
    EXPECT_EQ(FirefoxStateMessage(0, "10.0.0.5", "3128"), "0\r\n--\r\n--\r\n");
}

// A SOCKS proxy's kind is a fourth line; an HTTP proxy's message (and one
// whose kind is not found yet) is the three lines every add-on host reads.
TEST(FirefoxStateMessage, ASocksProxyAddsItsKindAsAFourthLine) {
    const struct {
        int mode;
        ProxyKind kind;
        const char* message;
    } cases[] = {
        {1, ProxyKind::kHttp, "1\r\n10.0.0.5\r\n1080\r\n"},
        {1, ProxyKind::kSocks4, "1\r\n10.0.0.5\r\n1080\r\nsocks4\r\n"},
        {1, ProxyKind::kSocks5, "1\r\n10.0.0.5\r\n1080\r\nsocks5\r\n"},
        {1, ProxyKind::kDetect, "1\r\n10.0.0.5\r\n1080\r\n"},
        {0, ProxyKind::kSocks5, "0\r\n--\r\n--\r\n"},
    };
    // Each case is sent and then parsed back, so the format and ParseFirefoxStateMessage are
    // checked against each other.
    for (const auto& c : cases) {
        const std::string message = FirefoxStateMessage(c.mode, "10.0.0.5", "1080", c.kind);
        EXPECT_EQ(message, c.message) << ProxyKindName(c.kind);
        // What is sent is what the host takes.
        const auto state = ParseFirefoxStateMessage(message);
        ASSERT_TRUE(state) << c.message;
        // The parsed kind is the pushed kind only for mode 1 with a known kind; otherwise it reads
        // as kHttp. For example, mode 0 with kSocks5 has no fourth line and parses as kHttp.
        EXPECT_EQ(state->kind, c.mode == 1 && c.kind != ProxyKind::kDetect ? c.kind : ProxyKind::kHttp);
    }
}

// Only the newest state counts: states pushed while one is on its way
// replace each other, the add-on never sees an older state after a newer
// one, and it ends on the newest.
TEST(FirefoxNotifier, TheAddonEndsOnTheNewestStateInOrder) {
    AddonListener addon;
    ASSERT_TRUE(addon.Ok());
    FirefoxEndpoints endpoints;
    endpoints.pushPort = addon.Port();
    CFirefoxNotifier notifier(endpoints);
    std::vector<std::string> pushed;
    // Twenty active states and then a direct one are pushed back to back, faster than they can all
    // be delivered, so some are expected to replace others.
    for (int i = 1; i <= 20; ++i) {
        pushed.push_back(FirefoxStateMessage(1, "10.0.0." + std::to_string(i), "8080"));
        notifier.Push(pushed.back());
    }
    pushed.push_back(FirefoxStateMessage(0, "", ""));
    notifier.Push(pushed.back());
    notifier.Flush();
    // The addon double may still be reading when the last state shows up, so Sync is called before
    // its list is taken.
    ASSERT_TRUE(addon.WaitForLast(pushed.back()));
    ASSERT_TRUE(addon.Sync());
    std::vector<std::string> got = addon.Messages();
    // got must be a subsequence of pushed: each search starts after the previous match. For
    // example, {state 3, state 21} passes, while {state 5, state 3} or a repeated state fails.
    auto at = pushed.begin();
    for (const std::string& message : got) {
        at = std::find(at, pushed.end(), message);
        ASSERT_NE(at, pushed.end()) << "out of order or unknown: " << message;
        ++at;
    }
    // Replaced states count as neither sent nor failed, so Sent matches exactly what the double
    // received.
    EXPECT_EQ(notifier.Sent(), static_cast<int>(got.size()));
    EXPECT_EQ(notifier.Failed(), 0);
}

// A port that is listened on but never accepts (a hung browser): however
// many states were pushed, the end waits well under a second.
TEST(FirefoxNotifier, AHungAddonHoldsOneStateAndNeverTheEnd) {
    HungAddon hung;
    ASSERT_TRUE(hung.Ok());
    FirefoxEndpoints endpoints;
    endpoints.pushPort = hung.Port();
    auto notifier = std::make_unique<CFirefoxNotifier>(endpoints);
    for (int i = 1; i <= 100; ++i) notifier->Push(FirefoxStateMessage(1, "10.0.0." + std::to_string(i), "80"));
    // This pause lets the notifier's worker take a state and get stuck connecting to the port that
    // never accepts, before the final state is queued.
    std::this_thread::sleep_for(200ms);
    notifier->Push(FirefoxStateMessage(0, "", ""));
    auto start = std::chrono::steady_clock::now();
    // Destroying the notifier is what is timed. With a state stuck in flight, it may wait up to
    // kExitWait, plus 400 ms of slack.
    notifier.reset();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, CFirefoxNotifier::kExitWait + 400ms);
}

TEST(FirefoxNotifier, AddonNotRunningIsNoError) {
    FirefoxEndpoints endpoints;
    endpoints.pushPort = FreeLoopbackPort();
    CFirefoxNotifier notifier(endpoints);
    auto start = std::chrono::steady_clock::now();
    notifier.Push(FirefoxStateMessage(0, "", ""));
    // Push must return at once even with nothing listening, so the connect happens away from the
    // caller.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms) << "the caller waited for the socket";
    notifier.Flush();
    EXPECT_EQ(notifier.Failed(), 1);
    // A refused connection counts as one failure, and SendOnce reports it as 1.
    EXPECT_EQ(CFirefoxNotifier::SendOnce(endpoints, "x"), 1);
}

TEST(FirefoxNotifier, TheNewestStateIsDeliveredWhenItGoes) {
    AddonListener addon;
    FirefoxEndpoints endpoints;
    endpoints.pushPort = addon.Port();
    {
        CFirefoxNotifier notifier(endpoints);
        notifier.Push(FirefoxStateMessage(1, "10.0.0.1", "80"));
        notifier.Push(FirefoxStateMessage(0, "", ""));
    }
    EXPECT_TRUE(addon.WaitForLast("0\r\n--\r\n--\r\n"));
}

// One connection's bytes for the greeting listener and whether they should run the callback.
struct GreetingCase {
    std::string bytes;
    bool answered;
};

TEST(FirefoxStartListener, OnlyTheBareGreetingIsAnswered) {
    FirefoxEndpoints endpoints;
    endpoints.greetingPort = FreeLoopbackPort();
    CFirefoxStartListener listener(endpoints);
    std::atomic<int> greetings{0};
    ASSERT_TRUE(listener.Start([&] { ++greetings; }));
    // Only the exact 13 bytes count: a trailing CRLF, another case, a leading space, a missing
    // letter or 300 bytes of filler must not. The last case repeats the greeting to show the
    // listener still answers after the rejects.
    const GreetingCase cases[] = {
        {"firefox_start", true},   {"firefox_start\r\n", false}, {"Firefox_start", false},
        {" firefox_start", false}, {"firefox_star", false},      {std::string(300, 'x'), false},
        {"firefox_start", true},
    };
    int expected = 0;
    for (const GreetingCase& c : cases) {
        ASSERT_TRUE(SendTo(endpoints.greetingPort, c.bytes));
        if (c.answered) ++expected;
        // Wait until this connection is done before the next one.
        auto deadline = std::chrono::steady_clock::now() + 2s;
        while (greetings < expected && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        // The extra wait gives a wrongly answered case time to show before the count is checked.
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(greetings, expected) << "after " << c.bytes.substr(0, 20);
    }
}

TEST(FirefoxStartListener, ASilentConnectionDoesNotHoldTheListener) {
    FirefoxEndpoints endpoints;
    endpoints.greetingPort = FreeLoopbackPort();
    CFirefoxStartListener listener(endpoints);
    std::atomic<int> greetings{0};
    ASSERT_TRUE(listener.Start([&] { ++greetings; }));
    // A peer that connects and never writes.
    int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoints.greetingPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This connection stays open and silent while the real greeting arrives on another. The
    // greeting is answered only if the listener does not wait on the first connection.
    ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(SendTo(endpoints.greetingPort, "firefox_start"));
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (greetings == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    close(silent);
    EXPECT_EQ(greetings, 1);
}

TEST(FirefoxStartListener, TakenPortLeavesItOffAndStopEndsIt) {
    AddonListener other;  // someone else holds the port
    FirefoxEndpoints endpoints;
    endpoints.greetingPort = other.Port();
    CFirefoxStartListener listener(endpoints);
    // Start fails when the port is already listened on, and the listener is left not running.
    EXPECT_FALSE(listener.Start([] {}));
    EXPECT_FALSE(listener.Running());

    endpoints.greetingPort = FreeLoopbackPort();
    CFirefoxStartListener second(endpoints);
    ASSERT_TRUE(second.Start([] {}));
    EXPECT_TRUE(second.Running());
    auto start = std::chrono::steady_clock::now();
    second.Stop();
    EXPECT_FALSE(second.Running());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // After Stop nothing listens on the port any more, so a fresh connection fails.
    EXPECT_FALSE(SendTo(endpoints.greetingPort, "firefox_start"));
}

// The listener outlives what a hostile or broken local peer can do: a reset
// connection, junk, and a burst of idle connections, after each of which a
// real greeting is still answered promptly.
TEST(FirefoxStartListener, SurvivesResetsJunkAndBurstsOfIdleConnections) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The soft descriptor limit is raised to the hard one because the burst holds 1000 sockets at
    // once.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_GE(limit.rlim_cur, 1200u) << "not enough descriptors for the burst";

    FirefoxEndpoints endpoints;
    endpoints.greetingPort = FreeLoopbackPort();
    CFirefoxStartListener listener(endpoints);
    std::atomic<int> greetings{0};
    ASSERT_TRUE(listener.Start([&] { ++greetings; }));
    int expected = 0;
    auto greetPromptly = [&](const char* after) {
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(SendTo(endpoints.greetingPort, "firefox_start")) << after;
        ++expected;
        while (greetings < expected && std::chrono::steady_clock::now() - start < 10s)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(greetings, expected) << after;
        // A greeting must be answered within kMessageLimit of sending it, even right after the
        // abuse before it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, CLoopbackMessageListener::kMessageLimit) << after;
        EXPECT_TRUE(listener.Running()) << after;
    };

    for (int i = 0; i < 3; ++i) {
        int fd = ConnectTo(endpoints.greetingPort);
        ASSERT_GE(fd, 0);
        std::this_thread::sleep_for(50ms);  // accepted and waiting for its message
        // Linger on with a zero timeout makes close send a reset instead of an orderly end, and
        // the peer is dropped while the listener waits for its message.
        linger reset{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(fd);
    }
    greetPromptly("resets");

    std::string junk;
    for (int i = 0; i < 70000; ++i) junk += static_cast<char>((i * 131) & 0xff);
    // The 70000 bytes are far beyond the 300 already rejected. The two 14-byte strings put a NUL
    // before or after the greeting, so neither is the bare greeting. SendTo results are not
    // checked because the listener may drop the connection before everything is written.
    for (const std::string& bytes : {junk, std::string("\0firefox_start", 14), std::string("firefox_start\0", 14)})
        SendTo(endpoints.greetingPort, bytes);
    greetPromptly("junk");

    std::vector<int> idle;
    // The idle sockets stay open during the greeting, so it must be answered while 1000 other
    // connections have sent nothing.
    for (int i = 0; i < 1000; ++i) {
        int fd = ConnectTo(endpoints.greetingPort);
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    greetPromptly("1000 idle connections");
    for (int fd : idle) close(fd);
    // Closing the idle connections must not run the callback.
    EXPECT_EQ(greetings, expected);
}
