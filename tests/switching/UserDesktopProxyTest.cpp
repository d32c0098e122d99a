// The user's own desktop proxy (a company proxy, a local filter) survives
// every way Vantor's proxy comes and goes, including a kill while a proxy
// was active.
#include <sys/stat.h>

#include "SwitcherFixture.h"

namespace {
void SetUserProxy(const char* host, int port) {
    GsettingsSet("org.gnome.system.proxy.http", "host", std::string("'") + host + "'");
    GsettingsSet("org.gnome.system.proxy.http", "port", std::to_string(port));
    GsettingsSet("org.gnome.system.proxy", "ignore-hosts", "['intranet.example']");
    GsettingsSet("org.gnome.system.proxy", "mode", "'manual'");
}

bool DesktopIsOn(const std::string& host, int port, DesktopProxyProtocol protocol = DesktopProxyProtocol::kHttp) {
    const std::optional<DesktopProxySetting> setting = CGSettingsProxy().Read();
    return setting && HoldsProxy(*setting, host, port, protocol);
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}
}  // namespace

// Direct connection, deleting the active proxy, emptying the list and exit
// each put the user's proxy back, not "none".
TEST_F(SwitcherTest, TheUsersOwnProxyComesBackWheneverOursGoes) {
    const std::vector<std::pair<const char*, std::function<void(std::vector<CProxyRecord*>&)>>> ways = {
        {"direct connection", [this](auto&) { switcher->HandleCommand(ID_DIRECT_CONNECTION); }},
        {"set active again", [this](auto&) { switcher->HandleCommand(ID_SET_ACTIVE); }},
        {"active proxy deleted",
         [this](auto& r) {
             switcher->ForgetRecords({r[0]});
             DeleteRecords(list, {r[0]});
             switcher->ListChanged();
         }},
        {"list emptied", [this](auto&) { switcher->OnListEmptied(); }},
        {"exit", [this](auto&) { switcher->OnClose(); }},
    };
    for (const auto& [name, goAway] : ways) {
        SetUserProxy("proxy.corp.example", 3128);
        list.Clear();
        Make();
        auto r = AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
        Select({0});
        switcher->HandleCommand(ID_SET_ACTIVE);
        ASSERT_TRUE(DesktopIsOn("10.0.0.1", 81)) << name;
        EXPECT_TRUE(Exists(RememberedFile())) << name;
        Select({1});
        switcher->HandleCommand(ID_SET_ACTIVE);  // from our proxy to our proxy: still the user's remembered
        ASSERT_TRUE(DesktopIsOn("10.0.0.2", 82)) << name;
        Select({1});
        std::swap(r[0], r[1]);  // the active one first
        goAway(r);
        EXPECT_EQ(switcher->ActiveProxy(), nullptr) << name;
        EXPECT_TRUE(DesktopIsOn("proxy.corp.example", 3128)) << name;
        EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "ignore-hosts"), "['intranet.example']") << name;
        EXPECT_FALSE(Exists(RememberedFile())) << name;
    }
}

// An address the desktop cannot hold (the list keeps what was typed) is
// said to be refused, and the desktop goes back to the user's own setting
// rather than staying on the proxy chosen before.
TEST_F(SwitcherTest, AnAddressTheDesktopRefusesIsReportedAndTheUsersProxyComesBack) {
    SetUserProxy("proxy.corp.example", 3128);
    Make();
    AddRecords(list, {"10.0.0.1:81", "999.1.2.3:99999"});
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    ASSERT_TRUE(DesktopIsOn("10.0.0.1", 81));
    Select({1});
    switcher->HandleCommand(ID_SET_ACTIVE);
    EXPECT_NE(ui.LogText().find("The desktop proxy setting refused 999.1.2.3:99999; the desktop is back on its own "
                                "setting.\r\n"),
              std::string::npos);
    EXPECT_TRUE(DesktopIsOn("proxy.corp.example", 3128));
    EXPECT_FALSE(Exists(RememberedFile()));
    switcher->OnClose();
    EXPECT_TRUE(DesktopIsOn("proxy.corp.example", 3128));
}

// A start without an active proxy leaves the desktop alone: no "none"
// written over the user's own setting, whatever it is.
TEST_F(SwitcherTest, StartAndExitWithoutAProxyChangeNothing) {
    for (bool userProxy : {true, false}) {
        ResetDesktop();
        if (userProxy) SetUserProxy("proxy.corp.example", 3128);
        Make();
        AddRecords(list, {"10.0.0.1:81"});
        switcher->RestoreFromList();
        switcher->ApplyStartState();
        switcher->OnClose();
        EXPECT_TRUE(desktop->changes.empty()) << userProxy;
        EXPECT_EQ(DesktopIsOn("proxy.corp.example", 3128), userProxy);
        list.Clear();
    }
}

// A kill leaves our proxy on the desktop and the user's setting in the data
// folder; the next start puts it back unless someone changed the desktop
// since, and a start that restores an active proxy keeps the user's setting
// for later.
TEST_F(SwitcherTest, AStartAfterAKillRepairsTheDesktop) {
    enum class Then { kStartDirect, kUserChangedIt, kStartOnAProxy };
    for (ProxyKind kind : {ProxyKind::kHttp, ProxyKind::kSocks5}) {
        for (Then then : {Then::kStartDirect, Then::kUserChangedIt, Then::kStartOnAProxy}) {
            SCOPED_TRACE(ProxyKindName(kind));
            const DesktopProxyProtocol ours = DesktopProtocolOf(kind);
            SetUserProxy("proxy.corp.example", 3128);
            list.Clear();
            Make();
            auto r = AddRecords(list, {"10.0.0.1:81"});
            r[0]->kind = kind;
            Select({0});
            switcher->HandleCommand(ID_SET_ACTIVE);
            ASSERT_TRUE(DesktopIsOn("10.0.0.1", 81, ours));
            // Killed: no close handling runs, so the desktop keeps our proxy.
            switcher.reset();
            ASSERT_TRUE(DesktopIsOn("10.0.0.1", 81, ours));
            ASSERT_TRUE(Exists(RememberedFile()));

            if (then == Then::kUserChangedIt) SetUserProxy("filter.local", 8118);
            if (then != Then::kStartOnAProxy) r[0]->status = kStatusGood;
            Make();
            switcher->RestoreFromList();
            switcher->ApplyStartState();
            switch (then) {
            case Then::kStartDirect:
                EXPECT_TRUE(DesktopIsOn("proxy.corp.example", 3128));
                EXPECT_FALSE(Exists(RememberedFile()));
                break;
            case Then::kUserChangedIt:
                EXPECT_TRUE(desktop->changes.empty());
                EXPECT_TRUE(DesktopIsOn("filter.local", 8118));
                EXPECT_FALSE(Exists(RememberedFile()));
                break;
            case Then::kStartOnAProxy:
                EXPECT_TRUE(DesktopIsOn("10.0.0.1", 81, ours));
                switcher->OnClose();
                EXPECT_TRUE(DesktopIsOn("proxy.corp.example", 3128));
                break;
            }
        }
    }
}

// The user changes the desktop while our proxy is on: that setting is theirs
// now; leaving our proxy does not overwrite it, and the next proxy we set
// remembers it instead of the older one.
TEST_F(SwitcherTest, ASettingTheUserChangedMeanwhileIsTheirs) {
    SetUserProxy("proxy.corp.example", 3128);
    Make();
    AddRecords(list, {"10.0.0.1:81", "10.0.0.2:82"});
    Select({0});
    switcher->HandleCommand(ID_SET_ACTIVE);
    SetUserProxy("filter.local", 8118);
    Select({1});
    switcher->HandleCommand(ID_SET_ACTIVE);
    ASSERT_TRUE(DesktopIsOn("10.0.0.2", 82));
    switcher->HandleCommand(ID_DIRECT_CONNECTION);
    EXPECT_TRUE(DesktopIsOn("filter.local", 8118));

    switcher->HandleCommand(ID_SET_ACTIVE);
    SetUserProxy("proxy.corp.example", 3128);
    size_t changes = desktop->changes.size();
    switcher->HandleCommand(ID_DIRECT_CONNECTION);
    EXPECT_EQ(desktop->changes.size(), changes);
    EXPECT_TRUE(DesktopIsOn("proxy.corp.example", 3128));
}

TEST(RememberedDesktopProxy, FileRoundTripAndDamage) {
    TempDir dir("vantor-remembered");
    std::string path = dir.File("UserDesktopProxy.ini");
    for (DesktopProxyProtocol protocol : {DesktopProxyProtocol::kHttp, DesktopProxyProtocol::kSocks}) {
        RememberedDesktopProxy kept{
            "GSettings", "10.0.0.1", 8080, {{"mode", "'manual'"}, {"http.host", "'a\nb = [c]'"}}, protocol};
        ASSERT_TRUE(SaveRememberedDesktopProxy(path, kept));
        auto back = LoadRememberedDesktopProxy(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->backend, kept.backend);
        EXPECT_EQ(back->host, kept.host);
        EXPECT_EQ(back->port, kept.port);
        EXPECT_EQ(back->userValues, kept.userValues);
        EXPECT_EQ(back->protocol, protocol);
    }
    // A file of a version before the kinds names the http entry.
    ASSERT_TRUE(WriteWholeFile(path, "[Vantor]\nBackend=GSettings\nProxy=10.0.0.1:80\n"));
    EXPECT_EQ(LoadRememberedDesktopProxy(path)->protocol, DesktopProxyProtocol::kHttp);
    for (const char* damaged : {"", "[Vantor]\nBackend=GSettings\nProxy=10.0.0.1\n", "[Vantor]\nProxy=10.0.0.1:80\n",
                                "\x01\x02[[[", "[Vantor]\nBackend=KDE\nProxy=10.0.0.1:99999\n"}) {
        ASSERT_TRUE(WriteWholeFile(path, damaged));
        EXPECT_FALSE(LoadRememberedDesktopProxy(path)) << damaged;
    }
}
