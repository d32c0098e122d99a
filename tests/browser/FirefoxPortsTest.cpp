#include <gtest/gtest.h>

#include <cstring>

#include "doubles/RecordingSystemProxy.h"
#include "doubles/RecordingUi.h"
#include "doubles/ScriptedSpeedCheck.h"
#include "support/SwitchTestSupport.h"
#include "switching/ProxySwitcher.h"

using namespace std::chrono_literals;

// The add-on's own ports: the program pushes to 127.0.0.1:8182 and answers
// a greeting on 127.0.0.1:8183.
TEST(FirefoxPorts, PushOnChangeAndOnGreetingOnTheAddonPorts) {
    AddonListener addon(8182);
    if (!addon.Ok()) GTEST_SKIP() << "127.0.0.1:8182 is taken here (" << std::strerror(addon.ErrorNumber()) << ")";

    CProxyList list;
    CSettings settings;
    RecordingUi ui;
    SwitchTestHost host;
    auto recording = std::make_unique<CRecordingSystemProxy>();
    CRecordingSystemProxy* desktop = recording.get();
    SwitcherOptions options;
    options.speedCheck = std::make_shared<ScriptedSpeedCheck>();  // no proxy listens at 10.0.0.5
    CProxySwitcher switcher(list, settings, ui, host, std::move(recording), options);
    auto r = AddRecords(list, {"10.0.0.5:3128"});

    switcher.ApplyStartState();
    // The start state is pushed before any proxy is chosen, and with nothing active it is the
    // direct state.
    EXPECT_EQ(addon.WaitFor(1).at(0), "0\r\n--\r\n--\r\n");
    host.selection = {0};
    switcher.HandleCommand(ID_SET_ACTIVE);
    EXPECT_EQ(addon.WaitFor(2).at(1), "1\r\n10.0.0.5\r\n3128\r\n");
    EXPECT_EQ(desktop->Current(), "proxy 10.0.0.5:3128");

    if (!switcher.StartFirefoxListener()) {
        // The failure handling still holds: pushes on changes go on.
        switcher.HandleCommand(ID_DIRECT_CONNECTION);
        EXPECT_EQ(addon.WaitFor(3).at(2), "0\r\n--\r\n--\r\n");
        GTEST_SKIP() << "127.0.0.1:8183 is taken here; the greeting was not tried";
    }
    ASSERT_TRUE(SendTo(8183, "firefox_start"));
    ASSERT_TRUE(host.PumpUntil([&] { return addon.Messages().size() >= 3; }, 5s));
    EXPECT_EQ(addon.Messages().at(2), "1\r\n10.0.0.5\r\n3128\r\n");
    EXPECT_EQ(r[0]->status, kStatusActive);
}
