// The add-on's native host as Firefox runs it: a process with pipes for
// standard input and output.  It greets Vantor, relays each well-formed
// state as a native message, drops anything else, and ends when Firefox
// closes its input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "browser/FirefoxHostProtocol.h"
#include "browser/FirefoxLink.h"
#include "browser/LoopbackOwner.h"
#include "support/OtherAccount.h"
#include "support/SwitchTestSupport.h"

extern char** environ;
using namespace std::chrono_literals;

namespace {
// Runs the host program the way Firefox does: the test holds the other ends of its standard input
// and output, and the ports come through VANTOR_ADDON_PORTS.
class HostProcess {
public:
    HostProcess(const std::string& program, uint16_t pushPort, uint16_t greetingPort) {
        int in[2], out[2];
        // The test's ends are close-on-exec, and dup2 clears that flag only on the child's new 0
        // and 1. If the child kept a copy of the write end, CloseInput would never bring the host
        // to end of input.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // For example, ports 40000 and 40001 give VANTOR_ADDON_PORTS=40000:40001.
        std::string ports = "VANTOR_ADDON_PORTS=" + std::to_string(pushPort) + ":" + std::to_string(greetingPort);
        std::vector<char*> env;
        // Any inherited VANTOR_ADDON_PORTS entry is dropped, so the child sees only the test's
        // ports; 19 is the length of that prefix.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "VANTOR_ADDON_PORTS=", 19) != 0) env.push_back(*e);
        env.push_back(ports.data());
        env.push_back(nullptr);
        // Firefox passes the manifest's path and the extension's id.
        std::string manifest = "/home/u/.mozilla/native-messaging-hosts/vantor_firefox_link.json";
        std::string id(kFirefoxAddonId);
        char* argv[] = {const_cast<char*>(program.c_str()), manifest.data(), id.data(), nullptr};
        // On failure pid_ stays -1 and Started reports false, though the pipes are still made.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Only the child holds these ends from here on. Its exit then shows as end of data on
        // fromHost_, and closing toHost_ ends its input.
        close(in[0]);
        close(out[1]);
        toHost_ = in[1];
        fromHost_ = out[0];
    }
    // The write end is closed first so the host sees end of input, then the host is killed and
    // reaped. After ExitStatus has reaped it, pid_ is -1 and nothing is killed twice.
    ~HostProcess() {
        if (toHost_ >= 0) close(toHost_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fromHost_ >= 0) close(fromHost_);
    }
    bool Started() const { return pid_ > 0; }
    // The next native message's JSON, or empty when none came in time.
    std::string ReadMessage(std::chrono::milliseconds limit = 5s) {
        std::string bytes;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            // A native message is a 4-byte length in native byte order followed by that many bytes
            // of JSON. For example, {"mode":0} is 10 bytes, so it is returned once 14 bytes are
            // in.
            if (bytes.size() >= 4) {
                uint32_t length = 0;
                std::memcpy(&length, bytes.data(), 4);
                if (bytes.size() >= 4 + length) return bytes.substr(4, length);
            }
            // The time left is worked out again for every byte, so limit covers the whole message,
            // not each byte.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fromHost_, POLLIN, 0};
            // A passed deadline, a timeout or a poll error gives an empty result. A closed pipe
            // polls as readable, and then read returns 0, which is also empty.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return {};
            char c;
            if (read(fromHost_, &c, 1) != 1) return {};
            bytes += c;
        }
    }
    // Firefox writes to the host.
    bool WriteInput(const std::string& bytes) {
        return write(toHost_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Firefox closes the pipe.
    void CloseInput() {
        close(toHost_);
        toHost_ = -1;
    }
    // The exit status once the host has ended by itself; -1 when it is still
    // running after limit or did not exit normally.
    int ExitStatus(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // The child is polled every 20 ms without blocking. A host ended by a signal gives -1,
            // the same as one still running.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int toHost_ = -1;
    int fromHost_ = -1;
};

std::string HostProgram() {
    // The host binary is taken from VANTOR_BUILD_DIR, or from the current folder when that is
    // unset.
    const char* build = std::getenv("VANTOR_BUILD_DIR");
    return std::string(build ? build : ".") + "/vantor-firefox-host";
}
}  // namespace

TEST(FirefoxNativeHost, GreetsRelaysTheDescribedStatesAndEndsWithFirefox) {
    FirefoxEndpoints endpoints;
    endpoints.pushPort = FreeLoopbackPort();
    endpoints.greetingPort = FreeLoopbackPort();
    CFirefoxStartListener vantor(endpoints);
    std::atomic<int> greetings{0};
    ASSERT_TRUE(vantor.Start([&] { ++greetings; }));

    HostProcess host(HostProgram(), endpoints.pushPort, endpoints.greetingPort);
    ASSERT_TRUE(host.Started()) << HostProgram();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (greetings == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // Starting the host must greet exactly once.
    ASSERT_EQ(greetings, 1);

    // SendOnce pushes one state on its own connection, and the test expects 0 from it here.
    ASSERT_EQ(CFirefoxNotifier::SendOnce(endpoints, FirefoxStateMessage(1, "10.0.0.5", "3128")), 0);
    // The host turns the three-line state into JSON, with the port as a number and no kind for an
    // HTTP proxy.
    EXPECT_EQ(host.ReadMessage(), "{\"mode\":1,\"host\":\"10.0.0.5\",\"port\":3128}");
    ASSERT_EQ(CFirefoxNotifier::SendOnce(endpoints, FirefoxStateMessage(1, "10.0.0.6", "1080", ProxyKind::kSocks5)), 0);
    EXPECT_EQ(host.ReadMessage(), "{\"mode\":1,\"host\":\"10.0.0.6\",\"port\":1080,\"kind\":\"socks5\"}");
    for (const char* junk : {"1\r\n10.0.0.5\r\n3128\n", "firefox_start", "1\r\nevil\"}\r\n80\r\n", "\x00\x01"})
        ASSERT_TRUE(SendTo(endpoints.pushPort, junk));
    ASSERT_EQ(CFirefoxNotifier::SendOnce(endpoints, FirefoxStateMessage(0, "", "")), 0);
    EXPECT_EQ(host.ReadMessage(), "{\"mode\":0}");  // the junk in between gave nothing
    // While its input is open, the host must still be running after 300 ms.
    EXPECT_EQ(host.ExitStatus(300ms), -1);  // still serving while Firefox runs
    host.CloseInput();
    // End of input must end the host with status 0.
    EXPECT_EQ(host.ExitStatus(5s), 0);
}

// Firefox may send the extension's messages of any size; the host drops them
// and goes on relaying.
TEST(FirefoxNativeHost, AMessageFromFirefoxOverOneMebibyteIsDroppedAndTheHostGoesOn) {
    FirefoxEndpoints endpoints;
    endpoints.pushPort = FreeLoopbackPort();
    endpoints.greetingPort = FreeLoopbackPort();
    HostProcess host(HostProgram(), endpoints.pushPort, endpoints.greetingPort);
    ASSERT_TRUE(host.Started());
    // 2u << 20 is 2097152. The frame is that length and then a JSON string of exactly that many
    // bytes: two quotes around length - 2 x's.
    const uint32_t length = 2u << 20;
    std::string frame(sizeof length, '\0');
    std::memcpy(frame.data(), &length, sizeof length);
    frame += "\"" + std::string(length - 2, 'x') + "\"";
    // A pipe holds far less than 2 MiB, so this write returns only once the host has read most of
    // the frame.
    std::thread firefox([&] { host.WriteInput(frame); });
    firefox.join();
    EXPECT_EQ(host.ExitStatus(300ms), -1);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // The host may not be listening on its push port yet, so the push is retried for up to 5 s.
    while (CFirefoxNotifier::SendOnce(endpoints, FirefoxStateMessage(0, "", "")) != CFirefoxNotifier::kSent &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(host.ReadMessage(), "{\"mode\":0}");
}

// A push from another account of this computer never reaches Firefox.
TEST(FirefoxNativeHost, RelaysOnlyPushesOfItsOwnUser) {
    SKIP_UNLESS_ROOT();
    FirefoxEndpoints endpoints;
    endpoints.pushPort = FreeLoopbackPort();
    endpoints.greetingPort = FreeLoopbackPort();
    HostProcess host(HostProgram(), endpoints.pushPort, endpoints.greetingPort);
    ASSERT_TRUE(host.Started());
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // The push port only shows in the kernel's table once the host listens, so the other account's
    // push reaches a listening host, not a closed port.
    while (!LoopbackListenerOwner("127.0.0.1", endpoints.pushPort) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    {
        NobodyProcess other = NobodyProcess::Sender(endpoints.pushPort, FirefoxStateMessage(1, "10.6.6.6", "8080"));
        // Nothing may arrive for a second while the other account's process pushes. That process
        // ends when the scope closes.
        EXPECT_EQ(host.ReadMessage(1s), "");
    }
    ASSERT_EQ(CFirefoxNotifier::SendOnce(endpoints, FirefoxStateMessage(1, "10.0.0.5", "3128")), 0);
    // A push from this user is still relayed afterwards.
    EXPECT_EQ(host.ReadMessage(), "{\"mode\":1,\"host\":\"10.0.0.5\",\"port\":3128}");
}

TEST(FirefoxNativeHost, APortAlreadyTakenEndsTheHost) {
    AddonListener other;  // another Firefox's host holds the port
    HostProcess host(HostProgram(), other.Port(), FreeLoopbackPort());
    ASSERT_TRUE(host.Started());
    // A push port already held by someone else must end the host with status 1.
    EXPECT_EQ(host.ExitStatus(5s), 1);
}
