// The event loop under the probes: deadlines, kill from another thread,
// readiness after the socket was drained, and events of a closed
// registration.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "probes/loop/EventLoop.h"

namespace {

using namespace std::chrono_literals;
using Clock = EventLoop::Clock;

struct SocketPair {
    SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds); }
    ~SocketPair() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    int fds[2] = {-1, -1};
};

Task<Nothing> SleepAndNote(EventLoop& loop, Clock::duration after, int name, std::vector<int>& order,
                           std::vector<Clock::duration>& late) {
    const Clock::time_point due = Clock::now() + after;
    const WaitEnd end = co_await loop.SleepUntil(due);
    if (end == WaitEnd::kReady) order.push_back(name);
    late.push_back(Clock::now() - due);
    co_return Nothing{};
}

TEST(EventLoop, SleepsEndInDeadlineOrderAndNeverEarly) {
    EventLoop loop;
    std::vector<int> order;
    std::vector<Clock::duration> late;
    for (int name : {3, 1, 2}) loop.Spawn(SleepAndNote(loop, name * 40ms, name, order, late));
    loop.Run();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (Clock::duration d : late) {
        EXPECT_GE(d, 0ms);
        EXPECT_LT(d, 500ms);
    }
}

Task<WaitEnd> WaitForData(EventLoop& loop, int fd, Clock::duration limit) {
    const int id = loop.Register(fd);
    if (id < 0) co_return WaitEnd::kReady;  // no epoll: never what a test expects
    const WaitEnd end = co_await loop.WaitFor(id, EPOLLIN, Clock::now() + limit);
    loop.Unregister(id);
    co_return end;
}

// Every wait ends at once when another thread kills the loop, and later
// ones do not start.
TEST(EventLoop, KillFromAnotherThreadEndsEveryWaitAtOnce) {
    EventLoop loop;
    SocketPair quiet[3];
    std::vector<WaitEnd> ends(2, WaitEnd::kReady);
    auto wait = [&](int i) -> Task<Nothing> {
        ends[i] = co_await WaitForData(loop, quiet[i].fds[0], 30s);
        co_return Nothing{};
    };
    for (int i = 0; i < 2; ++i) loop.Spawn(wait(i));
    std::thread killer([&] {
        std::this_thread::sleep_for(100ms);
        loop.Kill();
    });
    const auto started = Clock::now();
    loop.Run();
    killer.join();
    EXPECT_LT(Clock::now() - started, 2s);
    EXPECT_EQ(ends[0], WaitEnd::kKilled);
    EXPECT_EQ(ends[1], WaitEnd::kKilled);
    EXPECT_EQ(loop.RunToEnd(WaitForData(loop, quiet[2].fds[0], 30s)), WaitEnd::kKilled);
}

// The peer's end often comes with its last data in one edge; a reader that
// read the data and found the socket drained must still see the end
// instead of waiting out its time limit.
TEST(EventLoop, ThePeersEndWakesAReaderThatDrainedTheData) {
    EventLoop loop;
    SocketPair pair;
    ASSERT_EQ(write(pair.fds[1], "last", 4), 4);
    shutdown(pair.fds[1], SHUT_WR);
    auto read = [&]() -> Task<WaitEnd> {
        const int id = loop.Register(pair.fds[0]);
        WaitEnd end = co_await loop.WaitFor(id, EPOLLIN, Clock::now() + 5s);
        char buffer[16];
        const ssize_t count = recv(pair.fds[0], buffer, sizeof buffer, 0);
        if (count == 4) {
            loop.ClearReady(id, EPOLLIN);
            end = co_await loop.WaitFor(id, EPOLLIN, Clock::now() + 5s);
        }
        loop.Unregister(id);
        co_return count == 4 ? end : WaitEnd::kTimedOut;
    };
    const auto started = Clock::now();
    EXPECT_EQ(loop.RunToEnd(read()), WaitEnd::kReady);
    EXPECT_LT(Clock::now() - started, 1s);
}

// A registration let go is not woken by its old descriptor's events: the
// next owner of the same place waits for its own.
TEST(EventLoop, EventsOfAClosedRegistrationWakeNobody) {
    EventLoop loop;
    SocketPair old, current;
    auto run = [&]() -> Task<WaitEnd> {
        const int first = loop.Register(old.fds[0]);
        loop.Unregister(first);
        EXPECT_EQ(write(old.fds[1], "x", 1), 1);
        const int second = loop.Register(current.fds[0]);
        EXPECT_EQ(second, first) << "the place is reused";
        const WaitEnd end = co_await loop.WaitFor(second, EPOLLIN, Clock::now() + 200ms);
        loop.Unregister(second);
        co_return end;
    };
    EXPECT_EQ(loop.RunToEnd(run()), WaitEnd::kTimedOut);
}

}  // namespace
