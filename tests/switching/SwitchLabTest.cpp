// Switching with real proxies on loopback: squid and tinyproxy of the lab,
// the lab's speed page, the real desktop setting (GSettings keyfile) and
// the Firefox add-on's port.
#include <algorithm>
#include <chrono>

#include "SwitcherFixture.h"
#include "support/LabServer.h"
#include "support/ProxyFarm.h"

using namespace std::chrono_literals;

namespace {
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string FirefoxState(const RealProxy& proxy) {
    return "1\r\n" + proxy.Address() + "\r\n" + std::to_string(proxy.Port()) + "\r\n";
}
}  // namespace

// A dead proxy (its last test failed), a Transparent one (squid as
// installed names the client), and two that work.
class SwitchLabTest : public SwitcherTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(farm.Start()) << farm.Diagnostics();
        ASSERT_TRUE(lab.Start());
        SwitcherTest::SetUp();
        UseRealCheck(lab.Url("/speed.html"), lab.SpeedKeyword(), 2);
        deadAddress = Transparent().Address() + ":" + std::to_string(FreePort(Transparent().Address()));
        records = AddRecords(list, {deadAddress, Transparent().HostPort(), First().HostPort(), Second().HostPort()});
        records[0]->latency = kFailed;
        records[1]->anonymity = 3;
        records[2]->anonymity = 2;
        records[3]->anonymity = 1;
    }

    RealProxy& Transparent() { return farm.At(0); }
    RealProxy& First() { return farm.At(1); }
    RealProxy& Second() { return farm.At(2); }

    // Every record enabled for switching, as a list saved by an earlier
    // version may hold them.
    void EnableAll() {
        for (CProxyRecord* record : records) record->status = kStatusReady;
        switcher->RebuildSwitchList();
        ASSERT_EQ(switcher->SwitchList().size(), 4u);
    }

    // The hosts the desktop was pointed at, in order.
    std::vector<std::string> DesktopProxies() const {
        std::vector<std::string> set;
        for (const auto& change : desktop->changes)
            if (change.what.rfind("desktop proxy ", 0) == 0) set.push_back(change.what.substr(14));
        return set;
    }

    bool PumpUntilActive(const RealProxy& proxy, std::chrono::milliseconds limit) {
        return host.PumpUntil(
            [&] { return switcher->ActiveProxy() && switcher->ActiveProxy()->AddressText() == proxy.HostPort(); },
            limit);
    }

    ProxyFarm farm{{ProxyProgram::kSquid, ProxyProgram::kTinyproxy, ProxyProgram::kSquidHidden}, 40};
    LabServer lab{"127.0.0.9"};
    std::string deadAddress;
    std::vector<CProxyRecord*> records;
};

TEST_F(SwitchLabTest, HotKeyAndAutomaticSwitchingSetOnlyWorkingProxies) {
    EnableAll();
    for (int i = 0; i < 4; ++i) {
        switcher->OnHotKey();
        ASSERT_TRUE(PumpUntilChecked());
    }
    EXPECT_EQ(DesktopProxies(), (std::vector<std::string>{First().HostPort(), Second().HostPort(),
                                                          First().HostPort(), Second().HostPort()}));
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "host"), "'" + Second().Address() + "'");

    settings.SwitchInterval = 1;
    switcher->OnSettingsChanged();
    switcher->HandleCommand(ID_AUTO_SWITCHING);
    ASSERT_TRUE(switcher->AutoSwitching());
    ASSERT_TRUE(host.PumpUntil([&] { return DesktopProxies().size() >= 7; }, 8s));
    for (const std::string& set : DesktopProxies()) {
        EXPECT_NE(set, deadAddress);
        EXPECT_NE(set, Transparent().HostPort());
    }
    EXPECT_TRUE(addon.WaitForLast(FirefoxState(switcher->ActiveProxy() == records[2] ? First() : Second())));
    // The Transparent proxy was never even asked: only the working ones were.
    for (const LabRequest& request : lab.Requests()) EXPECT_NE(request.peerAddress, Transparent().Address());
}

TEST_F(SwitchLabTest, SelectingRowsLeavesOutTheDeadAndTheTransparentOne) {
    Select({0, 1, 2, 3});
    switcher->OnHotKey();
    EXPECT_TRUE(Contains(ui.LogText(), "Left out of switching: 1 proxy that does not work and 1 Transparent proxy"));
    EXPECT_EQ(switcher->SwitchList(), (std::vector<CProxyRecord*>{records[2], records[3]}));
    ASSERT_TRUE(PumpUntilChecked());
    EXPECT_EQ(switcher->ActiveProxy(), records[2]);

    // Allowed in the settings, the Transparent proxy joins and is switched to.
    settings.SwitchTransparent = 1;
    const size_t logged = ui.LogText().size();
    Select({1});
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    EXPECT_EQ(ui.LogText().size(), logged);
    EXPECT_EQ(switcher->SwitchList(), (std::vector<CProxyRecord*>{records[2], records[3], records[1]}));
    Select({0});
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    EXPECT_EQ(ui.LogText().substr(logged), "Left out of switching: 1 proxy that does not work.\r\n");
    EXPECT_EQ(switcher->SwitchList().size(), 3u);
}

// A proxy that looked fine (a premium record, or one tested an hour ago)
// but does not answer now is marked and passed over; the desktop never
// points at it.
TEST_F(SwitchLabTest, AProxyThatStoppedAnsweringIsCheckedAndPassedOver) {
    records[0]->latency = kNotKnown;
    records[0]->anonymity = 1;  // as the list service vouches for it
    settings.SwitchInterval = 60;
    switcher->OnSettingsChanged();
    switcher->EnableAllAndStart();  // what the automatic list refresh posts
    ASSERT_TRUE(PumpUntilActive(First(), 8s));
    EXPECT_EQ(DesktopProxies(), std::vector<std::string>{First().HostPort()});
    EXPECT_EQ(records[0]->latency, kFailed);
    EXPECT_TRUE(Contains(ui.LogText(), deadAddress + " did not pass its check and is marked as not working.\r\n"));
    EXPECT_EQ(GnomeProxyString("http", "host"), First().Address());
}

TEST_F(SwitchLabTest, TheWatchMovesToTheNextWorkingProxyWhenTheActiveOneDies) {
    EnableAll();
    switcher->OnHotKey();
    ASSERT_TRUE(PumpUntilActive(First(), 5s));
    ASSERT_TRUE(addon.WaitForLast(FirefoxState(First())));
    host.PumpUntil([] { return false; }, 1500ms);  // a watch probe that passes changes nothing
    EXPECT_EQ(switcher->ActiveProxy(), records[2]);

    First().Kill();
    const auto killed = std::chrono::steady_clock::now();
    const auto limit = std::chrono::seconds(settings.WatchInterval * settings.WatchFailures + settings.Timeout);
    ASSERT_TRUE(PumpUntilActive(Second(), 10s));
    EXPECT_LE(std::chrono::steady_clock::now() - killed, limit);
    EXPECT_EQ(records[2]->latency, kFailed);
    // The real desktop setting, as another program reads it, and Firefox follow.
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "host"), "'" + Second().Address() + "'");
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "port"), std::to_string(Second().Port()));
    EXPECT_TRUE(addon.WaitForLast(FirefoxState(Second())));
    const std::string told = "balloon The active proxy " + First().HostPort() +
                             " failed 2 checks in a row; switching to the next working proxy.";
    std::vector<std::string> events = host.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), told), 1);
    EXPECT_TRUE(Contains(ui.LogText(), "[Watch] The active proxy " + First().HostPort() + " failed 2 checks"));
}

TEST_F(SwitchLabTest, WithEveryProxyDeadTheDesktopReturnsToTheUsersOwnSetting) {
    GsettingsSet("org.gnome.system.proxy", "mode", "'manual'");
    GsettingsSet("org.gnome.system.proxy.http", "host", "'10.9.9.9'");
    GsettingsSet("org.gnome.system.proxy.http", "port", "8080");
    EnableAll();
    switcher->OnHotKey();
    ASSERT_TRUE(PumpUntilActive(First(), 5s));
    ASSERT_EQ(GnomeProxyString("http", "host"), First().Address());

    Second().Kill();
    First().Kill();
    ASSERT_TRUE(host.PumpUntil([&] { return switcher->ActiveProxy() == nullptr && !switcher->Switching(); }, 10s));
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "mode"), "'manual'");
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "host"), "'10.9.9.9'");
    EXPECT_EQ(GnomeProxyInt("http", "port"), 8080);
    EXPECT_TRUE(addon.WaitForLast("0\r\n--\r\n--\r\n"));
    for (const std::string& set : DesktopProxies()) EXPECT_EQ(set, First().HostPort());

    // Shift+F9 with nothing alive leaves the user's setting alone, and the
    // user is told once, not at every press.
    for (int i = 0; i < 2; ++i) {
        switcher->OnHotKey();
        ASSERT_TRUE(PumpUntilChecked());
    }
    EXPECT_EQ(switcher->ActiveProxy(), nullptr);
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "host"), "'10.9.9.9'");
    const std::string told = "balloon No proxy of the switch list passed its check; the desktop is back on your "
                             "own connection setting.";
    std::vector<std::string> events = host.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), told), 1);
}
