/*
 * Tests choosing the desktop's proxy backend, parsing port and host texts, and the two backends
 * that write the proxy. The GSettings backend is read back both in-process through GIO and by the
 * separate gsettings program, and the KDE kioslaverc file is read back through KdeConfigValue. The
 * cases check that a proxy lands in both the http and https entries, and that refused input leaves
 * the earlier values in place.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "SwitchTestSupport.h"
#include "platform/proxy/SystemProxy.h"
#include "platform/proxy/gnome/GSettingsProxy.h"
#include "platform/proxy/kde/KdeProxyFile.h"
#include "support/TempDir.h"

TEST(DesktopProxyChoice, FollowsTheRunningDesktop) {
    // Each case gives the desktop name, the KDE full-session value and whether the GNOME schema is
    // installed; nullptr passes no value at all.
    struct Case {
        const char* desktop;
        const char* kdeFull;
        bool schema;
        SystemProxyKind expected;
    } cases[] = {
        {"GNOME", nullptr, true, SystemProxyKind::kGSettings},
        {"ubuntu:GNOME", nullptr, true, SystemProxyKind::kGSettings},
        {"X-Cinnamon", nullptr, true, SystemProxyKind::kGSettings},
        {"KDE", nullptr, true, SystemProxyKind::kKde},
        {"kde", nullptr, false, SystemProxyKind::kKde},
        {nullptr, "true", true, SystemProxyKind::kKde},
        {"XFCE", nullptr, false, SystemProxyKind::kNone},
        {nullptr, nullptr, false, SystemProxyKind::kNone},
        {"KDEX", nullptr, false, SystemProxyKind::kNone},
        {nullptr, "", true, SystemProxyKind::kGSettings},
    };
    // The streamed text names the failing case, printing "(none)" for a missing value.
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSystemProxyKind(c.desktop, c.kdeFull, c.schema), c.expected)
            << (c.desktop ? c.desktop : "(none)") << " / " << (c.kdeFull ? c.kdeFull : "(none)");
}

TEST(DesktopProxyChoice, PortTexts) {
    struct Case {
        const char* text;
        bool ok;
        int port;
    } cases[] = {{"8080", true, 8080}, {"1", true, 1},     {"65535", true, 65535}, {"080", true, 80},
                 {"0", false, 0},      {"65536", false, 0}, {"", false, 0},         {"80a", false, 0},
                 {"-80", false, 0},    {"123456", false, 0}};
    for (const Case& c : cases) {
        // The port starts at -1 and is compared only for accepted texts, so refused texts may
        // leave it with any value.
        int port = -1;
        EXPECT_EQ(ParseProxyPort(c.text, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// Runs against the real GIO keyfile backend (see GSettingsSandbox.cpp): what
// another program of the session reads is what was set.
TEST(GSettingsProxy, ProxyOnAndOffAsTheDesktopReadsIt) {
    // The later GSettings tests need this schema; the message names the package that provides it.
    ASSERT_TRUE(CGSettingsProxy::SchemaInstalled()) << "gsettings-desktop-schemas is missing";
    CGSettingsProxy desktop;
    ASSERT_TRUE(desktop.SetProxy("10.0.0.5", "3128"));
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "manual");
    EXPECT_EQ(GnomeProxyString("http", "host"), "10.0.0.5");
    EXPECT_EQ(GnomeProxyInt("http", "port"), 3128);
    EXPECT_EQ(GnomeProxyString("https", "host"), "10.0.0.5");
    EXPECT_EQ(GnomeProxyInt("https", "port"), 3128);
    // The gsettings program prints GVariant text, so strings come back quoted and integers bare.
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "mode"), "'manual'");
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "host"), "'10.0.0.5'");
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.https", "port"), "3128");

    ASSERT_TRUE(desktop.SetDirect());
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "mode"), "'none'");
    // Turning the proxy off keeps the last proxy's address.
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "host"), "'10.0.0.5'");
    EXPECT_EQ(GnomeProxyInt("https", "port"), 3128);
}

TEST(GSettingsProxy, RefusesAnAddressTheDesktopCannotHold) {
    CGSettingsProxy desktop;
    ASSERT_TRUE(desktop.SetProxy("10.0.0.7", "8080"));
    // 99999 is above the port range and an empty host is refused; the checks that follow show both
    // failures left the earlier proxy in place.
    EXPECT_FALSE(desktop.SetProxy("10.0.0.8", "99999"));
    EXPECT_FALSE(desktop.SetProxy("", "8080"));
    EXPECT_EQ(GnomeProxyString("http", "host"), "10.0.0.7");
    EXPECT_EQ(GnomeProxyInt("http", "port"), 8080);
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "manual");
}

TEST(KdeProxyFile, WritesTheProxyGroupAndKeepsTheRest) {
    TempDir dir("vantor-kde");
    std::string path = dir.File("kioslaverc");
    // The file has unrelated groups before and after [Proxy Settings], and an old proxy value that
    // has to be replaced.
    ASSERT_TRUE(WriteWholeFile(path,
                               "[Cache]\nMaxCacheSize=51200\n\n[Proxy Settings]\nNoProxyFor=localhost\n"
                               "ProxyType=0\nhttpProxy=http://old.example 1\n\n[UserAgent]\nSendLanguage=true\n"));
    CKdeProxyFile desktop(path);
    ASSERT_TRUE(desktop.SetProxy("192.0.2.4", "8080"));
    std::string text = ReadWholeFile(path);
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "ProxyType"), "1");
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "httpProxy"), "http://192.0.2.4 8080");
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "httpsProxy"), "http://192.0.2.4 8080");
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "NoProxyFor"), "localhost");
    EXPECT_EQ(KdeConfigValue(text, "Cache", "MaxCacheSize"), "51200");
    EXPECT_EQ(KdeConfigValue(text, "UserAgent", "SendLanguage"), "true");
    // The new key landed inside its group, not after [UserAgent].
    EXPECT_LT(text.find("httpsProxy="), text.find("[UserAgent]"));

    // SetDirect only sets ProxyType back to 0; the address written before stays.
    ASSERT_TRUE(desktop.SetDirect());
    text = ReadWholeFile(path);
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "ProxyType"), "0");
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "httpProxy"), "http://192.0.2.4 8080");
}

TEST(KdeProxyFile, StartsAMissingFileAndFolder) {
    TempDir dir("vantor-kde");
    std::string path = dir.Path() + "/config/kioslaverc";
    CKdeProxyFile desktop(path);
    ASSERT_TRUE(desktop.SetProxy("192.0.2.9", "3128"));
    // The created file holds only the proxy group, with its keys in this order; its parent folder
    // "config" did not exist before.
    EXPECT_EQ(ReadWholeFile(path),
              "[Proxy Settings]\nhttpProxy=http://192.0.2.9 3128\nhttpsProxy=http://192.0.2.9 3128\nProxyType=1\n");
    // Port "0" is refused here, just as ParseProxyPort refuses it.
    EXPECT_FALSE(desktop.SetProxy("192.0.2.9", "0"));
    // A host text with a line break would write a line of its own.
    std::string before = ReadWholeFile(path);
    EXPECT_FALSE(desktop.SetProxy("192.0.2.9\nProxyType=0", "3128"));
    // A space in the host is refused, because the KDE value already uses a space to separate host
    // and port.
    EXPECT_FALSE(desktop.SetProxy("192.0.2.9 1", "3128"));
    EXPECT_EQ(ReadWholeFile(path), before);
}

TEST(DesktopProxyChoice, HostTexts) {
    // "::1" shows that IPv6 text is accepted; the bad texts contain a line break, a space, '=',
    // brackets or a carriage return, and 256 characters is too long.
    for (const char* good : {"10.0.0.5", "proxy-1.example", "::1"}) EXPECT_TRUE(IsProxyHostText(good)) << good;
    for (const char* bad : {"", "10.0.0.5\n", "a b", "x=y", "[Proxy]", "h\r"}) EXPECT_FALSE(IsProxyHostText(bad)) << bad;
    EXPECT_FALSE(IsProxyHostText(std::string(256, 'a')));
}

TEST(KdeProxyFile, SessionFileFollowsXdgConfigHome) {
    // The saved copy is used to put the variable back after the check.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/home/someone/.cfg", 1);
    EXPECT_EQ(CKdeProxyFile::SessionFilePath(), "/home/someone/.cfg/kioslaverc");
    setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
}
