/*
 * Tests the link to the Firefox add-on in both directions: the three-line state message, the
 * notifier that pushes queued messages to the add-on's port, and the listener that waits for the
 * add-on's greeting. AddonListener, SendTo and FreeLoopbackPort from the test support play the
 * other end over loopback TCP. Timing checks put a limit on how long callers wait.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SwitchTestSupport.h"
#include "switching/FirefoxLink.h"

using namespace std::chrono_literals;

TEST(FirefoxStateMessage, ThreeLinesEndedByCrLf) {
    EXPECT_EQ(FirefoxStateMessage(1, "10.0.0.5", "3128"), "1\r\n10.0.0.5\r\n3128\r\n");
    // With state 0 the host and port are replaced by "--" whatever is passed.
    EXPECT_EQ(FirefoxStateMessage(0, "", ""), "0\r\n--\r\n--\r\n");
    EXPECT_EQ(FirefoxStateMessage(0, "10.0.0.5", "3128"), "0\r\n--\r\n--\r\n");
}

TEST(FirefoxNotifier, TheAddonReceivesEachStateInOrder) {
    AddonListener addon;
    ASSERT_TRUE(addon.Ok());
    FirefoxEndpoints endpoints;
    endpoints.pushPort = addon.Port();
    CFirefoxNotifier notifier(endpoints);
    std::vector<std::string> pushed;
    // Twenty on-states and then one off-state; comparing the whole vector from WaitFor checks
    // their order, one connection per message.
    for (int i = 1; i <= 20; ++i) {
        pushed.push_back(FirefoxStateMessage(1, "10.0.0." + std::to_string(i), "8080"));
        notifier.Push(pushed.back());
    }
    pushed.push_back(FirefoxStateMessage(0, "", ""));
    notifier.Push(pushed.back());
    // Sent and Failed are read only after Flush, so every pushed message has been counted.
    notifier.Flush();
    EXPECT_EQ(addon.WaitFor(pushed.size()), pushed);
    EXPECT_EQ(notifier.Sent(), 21);
    EXPECT_EQ(notifier.Failed(), 0);
}

TEST(FirefoxNotifier, AddonNotRunningIsNoError) {
    FirefoxEndpoints endpoints;
    // Nobody listens on a port that was free a moment ago, so each connect is refused.
    endpoints.pushPort = FreeLoopbackPort();
    CFirefoxNotifier notifier(endpoints);
    auto start = std::chrono::steady_clock::now();
    notifier.Push(FirefoxStateMessage(0, "", ""));
    // Push must return within 100 ms even though the send fails, so it does not wait on the
    // socket.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms) << "the caller waited for the socket";
    notifier.Flush();
    EXPECT_EQ(notifier.Failed(), 1);
    EXPECT_EQ(CFirefoxNotifier::SendOnce(endpoints, "x"), 1);
}

TEST(FirefoxNotifier, QueuedStatesAreDeliveredWhenItGoes) {
    AddonListener addon;
    FirefoxEndpoints endpoints;
    endpoints.pushPort = addon.Port();
    {
        // The notifier is destroyed at the end of this block with both states possibly still
        // queued; both still arrive, and the off-state comes last.
        CFirefoxNotifier notifier(endpoints);
        notifier.Push(FirefoxStateMessage(1, "10.0.0.1", "80"));
        notifier.Push(FirefoxStateMessage(0, "", ""));
    }
    std::vector<std::string> got = addon.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.back(), "0\r\n--\r\n--\r\n");
}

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
    // Only the exact bytes "firefox_start" count; a trailing CRLF, a different case, a leading
    // space, a shorter text and a 300-byte text are each ignored. The last case shows the listener
    // still answers after all of them.
    const GreetingCase cases[] = {
        {"firefox_start", true},   {"firefox_start\r\n", false}, {"Firefox_start", false},
        {" firefox_start", false}, {"firefox_star", false},      {std::string(300, 'x'), false},
        {"firefox_start", true},
    };
    int expected = 0;
    for (const GreetingCase& c : cases) {
        ASSERT_TRUE(SendTo(endpoints.greetingPort, c.bytes));
        if (c.answered) ++expected;
        // The listener handles one connection at a time; wait until this one is done.
        auto deadline = std::chrono::steady_clock::now() + 2s;
        while (greetings < expected && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        // The extra 30 ms gives any greeting from an ignored case time to be counted before the
        // comparison.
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
    ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(SendTo(endpoints.greetingPort, "firefox_start"));
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (greetings == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    close(silent);
    EXPECT_EQ(greetings, 1);
}

TEST(FirefoxStartListener, TakenPortLeavesItOffAndStopEndsIt) {
    // AddonListener already binds this port, so Start fails and the listener stays off.
    AddonListener other;  // someone else holds the port
    FirefoxEndpoints endpoints;
    endpoints.greetingPort = other.Port();
    CFirefoxStartListener listener(endpoints);
    EXPECT_FALSE(listener.Start([] {}));
    EXPECT_FALSE(listener.Running());

    endpoints.greetingPort = FreeLoopbackPort();
    CFirefoxStartListener second(endpoints);
    ASSERT_TRUE(second.Start([] {}));
    EXPECT_TRUE(second.Running());
    auto start = std::chrono::steady_clock::now();
    // Stop must finish within a second, and afterwards the port refuses connections.
    second.Stop();
    EXPECT_FALSE(second.Running());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(SendTo(endpoints.greetingPort, "firefox_start"));
}
