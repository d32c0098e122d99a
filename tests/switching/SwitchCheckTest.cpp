// The rules of switching with the probe played: what is left out, what is
// checked when, and the watch's pace.  The lab test runs them through real
// proxies.
#include <algorithm>
#include <chrono>

#include "SwitcherFixture.h"
#include "switching/SwitchRules.h"

using namespace std::chrono_literals;

namespace {
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
size_t CountOf(const std::vector<std::string>& items, const std::string& item) {
    return static_cast<size_t>(std::count(items.begin(), items.end(), item));
}
}  // namespace

TEST(SwitchRules, RecordsLeftOutAndWhatTheUserIsTold) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> records;  // latency, anonymity
        bool allowTransparent;
        int admitted;
        const char* line;
    } cases[] = {
        {"untested and working records all join", {{kNotKnown, kNotKnown}, {300, 1}, {300, 2}}, false, 3, ""},
        {"a failed speed test", {{kFailed, kNotKnown}, {300, 1}}, false, 1,
         "Left out of switching: 1 proxy that does not work.\r\n"},
        {"a failed anonymity test", {{kNotKnown, kFailed}, {kFailed, kFailed}}, false, 0,
         "Left out of switching: 2 proxies that do not work.\r\n"},
        {"Transparent ones", {{300, 3}, {300, 3}, {300, 1}}, false, 1,
         "Left out of switching: 2 Transparent proxies (Transparent proxies may be allowed on the Switch page of "
         "the settings).\r\n"},
        {"Transparent ones allowed", {{300, 3}, {kFailed, 3}}, true, 1,
         "Left out of switching: 1 proxy that does not work.\r\n"},
        {"both", {{kFailed, kNotKnown}, {300, 3}}, false, 0,
         "Left out of switching: 1 proxy that does not work and 1 Transparent proxy (Transparent proxies may be "
         "allowed on the Switch page of the settings).\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLeftOutCount count;
        int admitted = 0;
        for (auto [latency, anonymity] : c.records) {
            CProxyRecord record;
            record.latency = latency;
            record.anonymity = anonymity;
            admitted += count.Admit(record, c.allowTransparent) ? 1 : 0;
        }
        EXPECT_EQ(admitted, c.admitted);
        EXPECT_EQ(count.LogLine(), c.line);
    }
}

TEST_F(SwitcherTest, TheTrayMenuOffersOnlyProxiesThatMayBeSwitchedTo) {
    auto r = AddRecords(list, {"10.0.3.1:81", "10.0.3.2:82", "10.0.3.3:83", "10.0.3.4:84"});
    for (CProxyRecord* record : r) record->status = kStatusReady;
    r[1]->latency = kFailed;
    r[2]->anonymity = 3;
    switcher->RebuildSwitchList();
    auto labels = [&] {
        std::vector<std::string> shown;
        for (const TraySwitchEntry& entry : switcher->TrayEntries()) shown.push_back(entry.label);
        return shown;
    };
    EXPECT_EQ(labels(), (std::vector<std::string>{"10.0.3.4:84", "10.0.3.1:81"}));
    // The entries' ids follow what is shown: the second entry is 10.0.3.1.
    switcher->HandleCommand(ID_SWITCH_FIRST + 1);
    EXPECT_EQ(switcher->ActiveProxy(), r[0]);
    settings.SwitchTransparent = 1;
    EXPECT_EQ(labels(), (std::vector<std::string>{"10.0.3.4:84", "10.0.3.3:83", "10.0.3.1:81"}));
}

// Set by hand: the desktop follows at once, as before; the check comes
// right after, and a failure is told and marked, not hidden.
TEST_F(SwitcherTest, AProxySetByHandIsSetAtOnceAndCheckedRightAfter) {
    auto r = AddRecords(list, {"10.0.4.1:81", "10.0.4.2:82"});
    speedCheck->SetDead("10.0.4.2:82");
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    EXPECT_EQ(desktop->changes.size(), 1u);
    ASSERT_TRUE(host.PumpUntil([&] { return speedCheck->Probed().size() == 1; }, 3s));
    host.PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(r[0]->latency, 500);

    Select({1});
    switcher->OnListDoubleClick();
    ASSERT_EQ(desktop->changes.size(), 2u);
    EXPECT_EQ(desktop->changes[1].what, "desktop proxy 10.0.4.2:82");
    const std::string told =
        "The proxy 10.0.4.2:82 you chose did not pass its check: the speed page did not come through it within "
        "the time limit.";
    ASSERT_TRUE(host.PumpUntil([&] { return CountOf(host.Events(), "balloon " + told) == 1; }, 3s));
    EXPECT_EQ(r[1]->latency, kFailed);
    EXPECT_EQ(switcher->ActiveProxy(), r[1]);  // the user's choice stands; the watch takes it from here
    EXPECT_TRUE(Contains(ui.LogText(), told + "\r\n"));
}

// The watch probes the active proxy at its interval, one probe at a time,
// hands over after WatchFailures failures in a row, and ends with Direct.
TEST_F(SwitcherTest, TheWatchKeepsItsPaceAndStopsWithTheDirectConnection) {
    settings.WatchInterval = 1;
    settings.WatchFailures = 3;
    Make();
    auto r = AddRecords(list, {"10.0.5.1:81", "10.0.5.2:82"});
    Select({0, 1});
    switcher->OnHotKey();
    ASSERT_TRUE(PumpUntilChecked());
    ASSERT_EQ(switcher->ActiveProxy(), r[0]);
    auto probesOf = [&](const std::string& address) { return CountOf(speedCheck->Probed(), address); };

    host.PumpUntil([] { return false; }, 2500ms);
    // The check, then one a second (a loaded machine may be a little late).
    EXPECT_GE(probesOf("10.0.5.1:81"), 2u);
    EXPECT_LE(probesOf("10.0.5.1:81"), 3u);

    // Two failures are not yet three in a row; a pass starts the count anew.
    speedCheck->SetDead("10.0.5.1:81");
    ASSERT_TRUE(host.PumpUntil([&] { return probesOf("10.0.5.1:81") == 5; }, 3s));
    speedCheck->SetDead("10.0.5.1:81", false);
    ASSERT_TRUE(host.PumpUntil([&] { return probesOf("10.0.5.1:81") == 6; }, 3s));
    speedCheck->SetDead("10.0.5.1:81");
    ASSERT_TRUE(host.PumpUntil([&] { return probesOf("10.0.5.1:81") == 8; }, 3s));
    host.PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(switcher->ActiveProxy(), r[0]);
    ASSERT_TRUE(PumpUntilSwitched(r[0]));
    EXPECT_EQ(switcher->ActiveProxy(), r[1]);
    EXPECT_EQ(probesOf("10.0.5.1:81"), 9u);
    EXPECT_TRUE(Contains(ui.LogText(), "[Watch] The active proxy 10.0.5.1:81 failed 3 checks in a row"));

    switcher->HandleCommand(ID_DIRECT_CONNECTION);
    const size_t probes = speedCheck->Probed().size();
    host.PumpUntil([] { return false; }, 2500ms);
    EXPECT_EQ(speedCheck->Probed().size(), probes);
    EXPECT_EQ(speedCheck->mostAtOnce.load(), 1);
}

TEST_F(SwitcherTest, AWatchIntervalOfZeroProbesNothing) {
    settings.WatchInterval = 0;
    Make();
    AddRecords(list, {"10.0.6.1:81", "10.0.6.2:82"});
    Select({0, 1});
    switcher->OnHotKey();
    ASSERT_TRUE(PumpUntilChecked());
    host.PumpUntil([] { return false; }, 2500ms);
    EXPECT_EQ(speedCheck->Probed(), std::vector<std::string>{"10.0.6.1:81"});
}
