// ProxyOption 1 following the desktop's proxy setting for a real fetch:
// GSettings through the keyfile backend of this program's sandbox, KDE
// through a kioslaverc file.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "download/WebFetch.h"
#include "platform/proxy/gnome/GSettingsProxy.h"
#include "platform/proxy/kde/KdeProxyFile.h"
#include "support/LabServer.h"
#include "support/ProxyFarm.h"
#include "support/TempDir.h"

namespace {

void SetIgnoreHosts(const std::vector<const char*>& hosts) {
    GSettings* proxy = g_settings_new(CGSettingsProxy::kSchema);
    std::vector<const char*> list = hosts;
    list.push_back(nullptr);
    ASSERT_TRUE(g_settings_set_strv(proxy, "ignore-hosts", list.data()));
    g_settings_sync();
    g_object_unref(proxy);
}

// Puts ignore-hosts back to its default for the tests that follow.
struct IgnoreHostsReset {
    ~IgnoreHostsReset() {
        GSettings* proxy = g_settings_new(CGSettingsProxy::kSchema);
        g_settings_reset(proxy, "ignore-hosts");
        g_settings_sync();
        g_object_unref(proxy);
    }
};

// ProxyOption 1 takes the desktop's proxy at each fetch and keeps its
// exceptions; without a desktop proxy it falls back to http_proxy.
TEST(DesktopProxyRead, SystemModeFetchFollowsTheDesktop) {
    LabServer web("127.0.0.9");
    LabServer proxy("127.0.7.5");
    ASSERT_TRUE(web.Start());
    ASSERT_TRUE(proxy.Start());
    web.SetPage("/page.txt", LabReply{200, "text/plain", "from the web", false});
    proxy.SetPage("/page.txt", LabReply{200, "text/plain", "from the proxy", false});
    TempDir dir;
    const std::string rc = dir.File("kioslaverc");
    CGSettingsProxy gnome;
    CKdeProxyFile kde(rc);
    const std::string proxyPort = std::to_string(proxy.Port());
    IgnoreHostsReset reset;

    struct Case {
        const char* what;
        const ISystemProxy* desktop;
        std::function<void()> arrange;
        const char* expected;
    };
    const Case cases[] = {
        {"GSettings proxy", &gnome,
         [&] {
             SetIgnoreHosts({});
             ASSERT_TRUE(gnome.SetProxy("127.0.7.5", proxyPort, DesktopProxyProtocol::kHttp));
         },
         "from the proxy"},
        {"GSettings ignore-hosts", &gnome, [&] { SetIgnoreHosts({"127.0.0.9"}); }, "from the web"},
        {"GSettings none", &gnome, [&] { ASSERT_TRUE(gnome.SetDirect()); }, "from the web"},
        {"kioslaverc proxy", &kde,
         [&] { ASSERT_TRUE(WriteWholeFile(rc, "[Proxy Settings]\nProxyType=1\nhttpProxy=http://127.0.7.5 " +
                                                  proxyPort + "\nNoProxyFor=\n")); },
         "from the proxy"},
        {"kioslaverc exception", &kde,
         [&] { ASSERT_TRUE(WriteWholeFile(rc, "[Proxy Settings]\nProxyType=1\nhttpProxy=http://127.0.7.5 " +
                                                  proxyPort + "\nNoProxyFor=127.0.0.9\n")); },
         "from the web"},
    };
    // The environment's no_proxy names the web host: the desktop's own list
    // decides instead.
    setenv("no_proxy", "127.0.0.9", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const WebConnection mode1{1, "", [&c] { return c.desktop->Read().value_or(DesktopProxySetting{}); }};
        EXPECT_EQ(FetchUrlText(web.Url("/page.txt"), false, 5, mode1), c.expected);
    }
    unsetenv("no_proxy");
}

// The desktop's SOCKS entry (with http empty, as Vantor leaves it for a
// SOCKS proxy) carries the fetch through a real SOCKS5-only server: the web
// server sees the proxy's address, which it sends out from.
TEST(DesktopProxyRead, SystemModeFetchGoesThroughTheDesktopsSocksEntry) {
    LabServer web("127.0.0.9");
    ASSERT_TRUE(web.Start());
    web.SetPage("/page.txt", LabReply{200, "text/plain", "from the web", false});
    ProxyFarm farm({ProxyProgram::kMicrosocks}, 60);
    ASSERT_TRUE(farm.Start()) << farm.Diagnostics();
    RealProxy& socks = farm.At(0);
    TempDir dir;
    const std::string rc = dir.File("kioslaverc");
    CGSettingsProxy gnome;
    CKdeProxyFile kde(rc);
    IgnoreHostsReset reset;
    SetIgnoreHosts({});
    const std::pair<const char*, ISystemProxy*> desktops[] = {{"GSettings", &gnome}, {"kioslaverc", &kde}};
    for (const auto& [what, desktop] : desktops) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(desktop->SetProxy(socks.Address(), std::to_string(socks.Port()), DesktopProxyProtocol::kSocks));
        const WebConnection mode1{1, "", [desktop] { return desktop->Read().value_or(DesktopProxySetting{}); }};
        EXPECT_EQ(FetchUrlText(web.Url("/page.txt"), false, 5, mode1), "from the web");
        ASSERT_FALSE(web.Requests().empty());
        EXPECT_EQ(web.Requests().back().peerAddress, socks.Address());
    }
}

}  // namespace
