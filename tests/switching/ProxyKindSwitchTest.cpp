// Every way of switching treats every kind of proxy alike: the check before
// and after a switch speaks to the proxy as its kind, the desktop gets the
// entry of its kind, and the Firefox add-on is told the kind.
#include <algorithm>

#include "SwitcherFixture.h"
#include "support/LabServer.h"
#include "support/ProxyFarm.h"

using namespace std::chrono_literals;

namespace {
// org.gnome.system.proxy's http, https and socks entries as "host:port|...".
std::string GnomeEntries() {
    std::string text;
    for (const char* child : {"http", "https", "socks"})
        text += GnomeProxyString(child, "host") + ":" + std::to_string(GnomeProxyInt(child, "port")) + "|";
    text.pop_back();
    return text;
}

// What a proxy of each kind brings; "%" stands for the active proxy's ip
// and "#" for its port.
struct KindCase {
    ProxyKind kind;
    const char* desktopChange;
    const char* gnomeEntries;
    const char* push;
};
const KindCase kKindCases[] = {
    {ProxyKind::kHttp, "desktop proxy %:#", "%:#|%:#|:0", "1\r\n%\r\n#\r\n"},
    {ProxyKind::kSocks4, "desktop socks proxy %:#", ":0|:0|%:#", "1\r\n%\r\n#\r\nsocks4\r\n"},
    {ProxyKind::kSocks5, "desktop socks proxy %:#", ":0|:0|%:#", "1\r\n%\r\n#\r\nsocks5\r\n"},
    // Not found yet: the check finds it out; the desktop and the add-on get
    // what a bare address always was.
    {ProxyKind::kDetect, "desktop proxy %:#", "%:#|%:#|:0", "1\r\n%\r\n#\r\n"},
};

std::string Fill(std::string text, const CProxyRecord& record) {
    for (size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, record.ip);
    for (size_t at; (at = text.find('#')) != std::string::npos;) text.replace(at, 1, record.port);
    return text;
}
}  // namespace

// Two proxies of one kind, switched to by hand, from the tray menu or with
// Shift+F9 on a fresh switcher and desktop.
class KindSwitchTest : public SwitcherTest {
protected:
    enum class Way { kSetActive, kTrayMenu, kHotKey };
    static constexpr Way kWays[] = {Way::kSetActive, Way::kTrayMenu, Way::kHotKey};
    static const char* NameOf(Way way) {
        return way == Way::kSetActive ? "set active" : way == Way::kTrayMenu ? "tray menu" : "hot key";
    }

    std::vector<CProxyRecord*> FreshRecordsOf(ProxyKind kind) {
        ResetDesktop();
        list.Clear();
        speedCheck = std::make_shared<ScriptedSpeedCheck>();
        probe = speedCheck;
        Make();
        std::vector<CProxyRecord*> records = AddRecords(list, {"10.0.0.1:1080", "10.0.0.2:1081"});
        for (CProxyRecord* record : records) record->kind = kind;
        host.ClearEvents();
        return records;
    }

    // Switches, and plays the window thread until the checks have answered.
    ::testing::AssertionResult SwitchBy(Way way) {
        switch (way) {
        case Way::kSetActive:
            Select({1});
            switcher->HandleCommand(ID_SET_ACTIVE);
            break;
        case Way::kTrayMenu:
            Select({0, 1});
            switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
            switcher->HandleCommand(ID_SWITCH_FIRST);
            break;
        case Way::kHotKey:
            Select({0, 1});
            ui.QueueAnswer(false);
            switcher->OnHotKey();
            break;
        }
        if (!host.PumpUntil([&] { return !switcher->Switching() && !speedCheck->Probed().empty(); }, 5s))
            return ::testing::AssertionFailure() << "no check answered";
        host.RunPosted();
        if (!switcher->ActiveProxy()) return ::testing::AssertionFailure() << "no proxy became active";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(KindSwitchTest, EveryWayOfSwitchingTreatsEveryKindAlike) {
    for (const KindCase& c : kKindCases) {
        for (Way way : kWays) {
            SCOPED_TRACE(std::string(ProxyKindName(c.kind)) + ", " + NameOf(way));
            FreshRecordsOf(c.kind);
            ASSERT_TRUE(SwitchBy(way));
            const CProxyRecord* active = switcher->ActiveProxy();
            ASSERT_NE(active, nullptr);
            const std::vector<std::string> events = host.Events();
            EXPECT_NE(std::find(events.begin(), events.end(), Fill(c.desktopChange, *active)), events.end());
            EXPECT_EQ(GnomeEntries(), Fill(c.gnomeEntries, *active));
            EXPECT_EQ(LastPush(), Fill(c.push, *active));
            EXPECT_EQ(speedCheck->ProbedKinds(), std::vector<ProxyKind>(speedCheck->Probed().size(), c.kind));

            // Direct again: nothing of the proxy stays in any entry; each
            // is the schema's default again (http's port is 8080).
            switcher->HandleCommand(ID_DIRECT_CONNECTION);
            EXPECT_EQ(GnomeEntries(), ":8080|:0|:0");
            EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "none");
        }
    }
}

// A proxy whose kind is not found yet is set by hand as HTTP and checked
// right after, and Shift+F9 and the tray check it first: once the check
// finds it to be SOCKS5, the record keeps that, and the desktop and the
// add-on take it as SOCKS5.
TEST_F(KindSwitchTest, AKindTheCheckFindsIsKeptAndFollowed) {
    for (Way way : kWays) {
        SCOPED_TRACE(NameOf(way));
        for (CProxyRecord* record : FreshRecordsOf(ProxyKind::kDetect))
            speedCheck->SetFoundKind(record->AddressText(), ProxyKind::kSocks5);
        ASSERT_TRUE(SwitchBy(way));
        const CProxyRecord* active = switcher->ActiveProxy();
        EXPECT_EQ(active->kind, ProxyKind::kSocks5);
        EXPECT_EQ(GnomeEntries(), Fill(":0|:0|%:#", *active));
        EXPECT_EQ(LastPush(), Fill("1\r\n%\r\n#\r\nsocks5\r\n", *active));
        switcher->OnClose();
        EXPECT_EQ(GnomeEntries(), ":8080|:0|:0");
    }
}

// From a SOCKS proxy to an HTTP one and back, the user's own setting (with
// a socks entry of their own) is what the desktop holds afterwards.
TEST_F(SwitcherTest, TheUsersOwnSocksEntrySurvivesSwitchesBetweenKinds) {
    GsettingsSet("org.gnome.system.proxy.socks", "host", "'socks.corp.example'");
    GsettingsSet("org.gnome.system.proxy.socks", "port", "1080");
    GsettingsSet("org.gnome.system.proxy.http", "host", "'proxy.corp.example'");
    GsettingsSet("org.gnome.system.proxy.http", "port", "3128");
    GsettingsSet("org.gnome.system.proxy", "mode", "'manual'");
    const std::string users = GnomeEntries();
    auto r = AddRecords(list, {"10.0.0.1:1080", "10.0.0.2:8080", "10.0.0.3:1081"});
    r[0]->kind = ProxyKind::kSocks5;
    r[2]->kind = ProxyKind::kSocks4;
    for (int row : {0, 1, 2, 0}) {
        Select({row});
        switcher->HandleCommand(ID_SET_ACTIVE);
        ASSERT_EQ(switcher->ActiveProxy(), r[row]);
        ASSERT_NE(GnomeEntries(), users);
    }
    switcher->OnClose();
    EXPECT_EQ(GnomeEntries(), users);
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "manual");
}

// Real SOCKS servers behind the real check: a SOCKS5-only microsocks and
// danted spoken to as SOCKS4 pass the check before the switch and the
// watch afterwards only when they are spoken to as their kind.
TEST_F(SwitcherTest, SocksProxiesPassTheirRealCheckAndWatch) {
    ProxyFarm farm({ProxyProgram::kMicrosocks, ProxyProgram::kDanted}, 44);
    ASSERT_TRUE(farm.Start()) << farm.Diagnostics();
    LabServer lab{"127.0.0.9"};
    ASSERT_TRUE(lab.Start());
    UseRealCheck(lab.Url("/speed.html"), lab.SpeedKeyword(), 1);
    auto r = AddRecords(list, {farm.At(0).HostPort(), farm.At(1).HostPort()});
    r[0]->kind = ProxyKind::kSocks5;
    r[1]->kind = ProxyKind::kSocks4;
    for (CProxyRecord* record : r) record->status = kStatusReady;
    switcher->RebuildSwitchList();

    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(ProxyKindName(r[i]->kind));
        switcher->OnHotKey();
        ASSERT_TRUE(PumpUntilChecked());
        ASSERT_EQ(switcher->ActiveProxy(), r[i]) << ui.LogText();
        EXPECT_EQ(GnomeEntries(), ":0|:0|" + r[i]->AddressText());
        EXPECT_EQ(lab.Requests().back().peerAddress, farm.At(i).Address());
        // Two watch probes later the proxy is still the active one.
        const size_t seen = lab.Requests().size();
        ASSERT_TRUE(host.PumpUntil([&] { return lab.Requests().size() >= seen + 2; }, 5s));
        host.RunPosted();
        EXPECT_EQ(switcher->ActiveProxy(), r[i]);
    }
    EXPECT_EQ(ui.LogText().find("[Watch]"), std::string::npos) << ui.LogText();
}
