// The browser link talks only to programs of its own user: the owner of a
// loopback peer comes from the kernel's socket table.  The other account is
// "nobody", taken by a child process of the test (which runs as root); the
// cases that need it are skipped for an ordinary user.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "browser/FirefoxLink.h"
#include "browser/LoopbackOwner.h"
#include "support/OtherAccount.h"
#include "support/SwitchTestSupport.h"

using namespace std::chrono_literals;

// A real loopback connection, both ends ours, then a peer and a listener of
// another account: the table names each owner.
TEST(LoopbackOwner, TheKernelTableNamesTheOwnerOfEachEnd) {
    AddonListener ours;
    ASSERT_TRUE(ours.Ok());
    EXPECT_EQ(LoopbackListenerOwner("127.0.0.1", ours.Port()), geteuid());
    EXPECT_TRUE(OwnedByThisUser(LoopbackListenerOwner("127.0.0.1", ours.Port())));
    EXPECT_FALSE(LoopbackListenerOwner("127.0.0.1", FreeLoopbackPort()).has_value());

    // Our own client and the accepted socket see each other as ours.
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 4), 0);
    socklen_t length = sizeof address;
    getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(LoopbackPeerOwner(accepted), geteuid());
    EXPECT_EQ(LoopbackPeerOwner(client), geteuid());
    // A socket its program has closed counts for nobody.
    close(client);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(LoopbackPeerOwner(accepted).has_value());
    close(accepted);

    if (geteuid() == 0) {
        NobodyProcess sender = NobodyProcess::Sender(ntohs(address.sin_port), "hello");
        const int fromNobody = accept(server, nullptr, nullptr);
        ASSERT_GE(fromNobody, 0);
        EXPECT_EQ(LoopbackPeerOwner(fromNobody), kNobody);
        EXPECT_FALSE(OwnedByThisUser(LoopbackPeerOwner(fromNobody)));
        close(fromNobody);
        const uint16_t port = FreeLoopbackPort();
        NobodyProcess listener = NobodyProcess::Listener(port);
        ASSERT_TRUE(listener.Ready());
        EXPECT_EQ(LoopbackListenerOwner("127.0.0.1", port), kNobody);
    }
    close(server);
}

// Another account's push never reaches Firefox, and its greeting never makes
// Vantor send; the same messages from this user still do.
TEST(FirefoxPeers, AnotherAccountIsNeitherRelayedNorAnswered) {
    SKIP_UNLESS_ROOT();
    FirefoxEndpoints endpoints;
    endpoints.greetingPort = FreeLoopbackPort();
    CFirefoxStartListener vantor(endpoints);
    std::atomic<int> greetings{0};
    ASSERT_TRUE(vantor.Start([&] { ++greetings; }));
    {
        NobodyProcess greeter = NobodyProcess::Sender(endpoints.greetingPort, std::string(kFirefoxGreeting));
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (vantor.Refused() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(vantor.Refused(), 1);
    EXPECT_EQ(greetings, 0);
    ASSERT_TRUE(SendTo(endpoints.greetingPort, std::string(kFirefoxGreeting)));
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (greetings == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(greetings, 1);
}

// The add-on's port held by another account: Vantor sends it nothing and
// says so once.
TEST(FirefoxPeers, APortOfAnotherAccountGetsNoStateAndTheUserIsTold) {
    SKIP_UNLESS_ROOT();
    FirefoxEndpoints endpoints;
    endpoints.pushPort = FreeLoopbackPort();
    NobodyProcess other = NobodyProcess::Listener(endpoints.pushPort);
    ASSERT_TRUE(other.Ready());
    EXPECT_EQ(CFirefoxNotifier::SendOnce(endpoints, FirefoxStateMessage(1, "10.0.0.5", "3128")),
              CFirefoxNotifier::kForeignPort);
    std::vector<std::string> told;
    std::mutex lock;
    {
        CFirefoxNotifier notifier(endpoints, [&](const std::string& text) {
            std::lock_guard hold(lock);
            told.push_back(text);
        });
        notifier.Push(FirefoxStateMessage(1, "10.0.0.5", "3128"));
        notifier.Flush();
        notifier.Push(FirefoxStateMessage(0, "", ""));
        notifier.Flush();
        EXPECT_EQ(notifier.Sent(), 0);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "127.0.0.1:" + std::to_string(endpoints.pushPort) +
                           " belongs to another user of this computer; Vantor sends it nothing, and Firefox's proxy "
                           "does not follow Vantor.\r\n");
}
