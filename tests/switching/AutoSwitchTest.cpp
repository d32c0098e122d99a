#include <chrono>

#include "SwitcherFixture.h"

using namespace std::chrono_literals;

// The switching thread keeps time; each switch runs on the window thread
// (here the test's thread, which pumps the posted switches).
TEST_F(SwitcherTest, AutomaticSwitchingGoesRoundAtItsInterval) {
    settings.SwitchInterval = 1;
    Make();
    auto r = AddRecords(list, {"10.0.2.1:8001", "10.0.2.2:8002", "10.0.2.3:8003"});
    Select({0, 1, 2});
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    auto start = std::chrono::steady_clock::now();
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    ASSERT_TRUE(switcher->AutoSwitching());

    std::vector<std::string> hosts;
    std::vector<std::chrono::steady_clock::time_point> times;
    ASSERT_TRUE(host.PumpUntil(
        [&] {
            if (desktop->changes.size() > times.size()) {
                times.push_back(desktop->changes.back().when);
                hosts.push_back(GnomeProxyString("http", "host"));
            }
            return times.size() == 4;
        },
        8s));
    EXPECT_EQ(hosts, (std::vector<std::string>{"10.0.2.1", "10.0.2.2", "10.0.2.3", "10.0.2.1"}));
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "manual");
    // The first switch at once, the next ones after eleven slices of 100 ms.
    EXPECT_LT(times[0] - start, 500ms);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 1000ms) << i;
        EXPECT_LT(times[i] - times[i - 1], 1800ms) << i;
    }
    for (const auto& change : desktop->changes) EXPECT_EQ(change.thread, std::this_thread::get_id());
    for (std::thread::id poster : host.Posters()) EXPECT_NE(poster, std::this_thread::get_id());

    std::string log = ui.LogText();
    std::string expected =
        "Start auto switching at the interval of 1 seconds.\r\n"
        "[Auto] Set 10.0.2.1:8001 as current active proxy.\r\n"
        "[Auto] Set 10.0.2.2:8002 as current active proxy.\r\n"
        "[Auto] Set 10.0.2.3:8003 as current active proxy.\r\n"
        "[Auto] Set 10.0.2.1:8001 as current active proxy.\r\n";
    EXPECT_EQ(log, expected);

    // Stopping is noticed at once: no switch follows.
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    EXPECT_FALSE(switcher->AutoSwitching());
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
    size_t changes = desktop->changes.size();
    host.PumpUntil([] { return false; }, 1500ms);
    EXPECT_EQ(desktop->changes.size(), changes);
    EXPECT_EQ(r[0]->status, kStatusReady);
}

TEST_F(SwitcherTest, AutomaticSwitchingEndsWhenTheSwitchListEmpties) {
    settings.SwitchInterval = 1;
    Make();
    auto r = AddRecords(list, {"10.0.2.1:8001", "10.0.2.2:8002"});
    Select({0, 1});
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    ASSERT_TRUE(PumpUntilSwitched(nullptr));
    switcher->ForgetRecords(r);
    DeleteRecords(list, r);
    switcher->ListChanged();
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
    // The next tick finds nothing to switch to and ends the thread.
    EXPECT_TRUE(host.PumpUntil([&] { return !switcher->AutoSwitching(); }, 3s));
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
}

TEST_F(SwitcherTest, RestartingQuicklyKeepsOneSwitchingThread) {
    settings.SwitchInterval = 1;
    Make();
    AddRecords(list, {"10.0.2.1:8001", "10.0.2.2:8002"});
    Select({0, 1});
    for (int i = 0; i < 5; ++i) switcher->HandleCommand(ID_AUTO_SWITCHING);  // on, off, on, off, on
    ASSERT_TRUE(switcher->AutoSwitching());
    host.PumpUntil([] { return false; }, 1500ms);
    // One run: a switch at once and one after about 1.1 s; the stopped runs add none.
    size_t sets = 0;
    std::string log = ui.LogText();
    for (size_t at = log.find("[Auto] Set"); at != std::string::npos; at = log.find("[Auto] Set", at + 1)) ++sets;
    EXPECT_EQ(sets, 2u);
}

// Steps that come while the window thread is busy do not pile up: one step
// waits, runs once the window is free, and the next follows a whole
// interval after it.
TEST_F(SwitcherTest, StepsOfABusyWindowThreadDoNotPileUp) {
    settings.SwitchInterval = 1;
    Make();
    AddRecords(list, {"10.0.2.1:8001", "10.0.2.2:8002", "10.0.2.3:8003"});
    Select({0, 1, 2});
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    ASSERT_TRUE(switcher->AutoSwitching());
    std::this_thread::sleep_for(3500ms);  // the window thread is busy elsewhere
    // One step waited; the answer to its check may already follow it.
    const int ran = host.RunPosted();
    EXPECT_GE(ran, 1);
    EXPECT_LE(ran, 2);
    ASSERT_TRUE(PumpUntilChecked());
    ASSERT_EQ(desktop->changes.size(), 1u);
    host.PumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(desktop->changes.size(), 1u);
    ASSERT_TRUE(host.PumpUntil([&] { return desktop->changes.size() == 2; }, 3s));
    EXPECT_GE(desktop->changes[1].when - desktop->changes[0].when, 1000ms);
    EXPECT_EQ(ui.LogText(),
              "Start auto switching at the interval of 1 seconds.\r\n"
              "[Auto] Set 10.0.2.1:8001 as current active proxy.\r\n"
              "[Auto] Set 10.0.2.2:8002 as current active proxy.\r\n");
}
