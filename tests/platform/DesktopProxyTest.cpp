/*
 * Checks how the desktop's proxy setting is chosen, written, read back and restored.
 * ChooseSystemProxyKind picks GSettings or the KDE file from the desktop's environment values, and
 * CGSettingsProxy and CKdeProxyFile are run through the same calls: SetProxy or SetDirect, Read,
 * then SaveValues followed later by RestoreValues. Results are read back the way another program
 * of the session sees them, so GSettings strings come quoted ('manual') and KDE entries are whole
 * lines of kioslaverc. The two backends share the tables kProtocolSteps and kUserSettings, which
 * hold each backend's expected entries side by side. Restoring must always bring back the state
 * that was found, including keys the user never set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Paths.h"
#include "platform/proxy/SystemProxy.h"
#include "platform/proxy/gnome/GSettingsProxy.h"
#include "platform/proxy/kde/KdeProxyFile.h"
#include "support/SwitchTestSupport.h"
#include "support/TempDir.h"

// Each row gives the desktop name list, the KDE full-session value and whether the GNOME proxy
// schema is installed. Names match as whole entries of a colon list regardless of case, so
// "ubuntu:GNOME" and "kde" count but "KDEX" does not. A non-empty KDE full-session value picks KDE
// without any desktop name, while an empty one does not count. X-Cinnamon with the schema gives
// GSettings, and XFCE without it gives none.
TEST(DesktopProxyChoice, FollowsTheRunningDesktop) {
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
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSystemProxyKind(c.desktop, c.kdeFull, c.schema), c.expected)
            << (c.desktop ? c.desktop : "(none)") << " / " << (c.kdeFull ? c.kdeFull : "(none)");
}

// Accepted texts are plain decimal digits with a value from 1 to 65535, and a leading zero is
// allowed ("080" gives 80). A sign, a trailing letter, the empty text, 0 and anything above 65535
// are refused, including the six-digit 123456.
TEST(DesktopProxyChoice, PortTexts) {
    struct Case {
        const char* text;
        bool ok;
        int port;
    } cases[] = {{"8080", true, 8080}, {"1", true, 1},     {"65535", true, 65535}, {"080", true, 80},
                 {"0", false, 0},      {"65536", false, 0}, {"", false, 0},         {"80a", false, 0},
                 {"-80", false, 0},    {"123456", false, 0}};
    for (const Case& c : cases) {
        // Starts at -1 so an unwritten result cannot pass for a parsed port. The value is compared
        // only after a success, because the tests make no claim about it after a refusal.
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
    // Without the proxy schema the test stops here with the message, instead of failing on every
    // read below.
    ASSERT_TRUE(CGSettingsProxy::SchemaInstalled()) << "gsettings-desktop-schemas is missing";
    CGSettingsProxy desktop;
    ASSERT_TRUE(desktop.SetProxy("10.0.0.5", "3128", DesktopProxyProtocol::kHttp));
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "manual");
    EXPECT_EQ(GnomeProxyString("http", "host"), "10.0.0.5");
    EXPECT_EQ(GnomeProxyInt("http", "port"), 3128);
    EXPECT_EQ(GnomeProxyString("https", "host"), "10.0.0.5");
    EXPECT_EQ(GnomeProxyInt("https", "port"), 3128);
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "mode"), "'manual'");
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "host"), "'10.0.0.5'");
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.https", "port"), "3128");

    ASSERT_TRUE(desktop.SetDirect());
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "mode"), "'none'");
    // Turning the proxy off keeps the last proxy's address.
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "host"), "'10.0.0.5'");
    EXPECT_EQ(GnomeProxyInt("https", "port"), 3128);
}

namespace {
// The three entries of org.gnome.system.proxy as "http|https|socks", each
// "host:port", read back by another program.
std::string GnomeEntries() {
    std::string text;
    for (const char* child : {"http", "https", "socks"}) {
        const std::string schema = std::string("org.gnome.system.proxy.") + child;
        text += GsettingsCommand(schema, "host") + ":" + GsettingsCommand(schema, "port") + "|";
    }
    text.pop_back();
    return text;
}

// Puts the mode and the host and port of all three protocol schemas back to their defaults, so a
// test starts from the same state whatever ran before it. ignore-hosts is not reset here.
void ResetGnomeProxy() {
    GsettingsReset("org.gnome.system.proxy", "mode");
    for (const char* child : {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https",
                              "org.gnome.system.proxy.socks"})
        for (const char* key : {"host", "port"}) GsettingsReset(child, key);
}

// One switch after another: the entry of each protocol, and how the
// desktop's setting reads back.
struct ProtocolStep {
    DesktopProxyProtocol protocol;
    const char* host;
    const char* port;
    const char* gnomeEntries;  // GnomeEntries() after the step
    const char* kdeEntries;    // httpProxy|httpsProxy|socksProxy after the step
};
constexpr DesktopProxyProtocol kHttp = DesktopProxyProtocol::kHttp;
constexpr DesktopProxyProtocol kSocks = DesktopProxyProtocol::kSocks;
const ProtocolStep kProtocolSteps[] = {
    {kHttp, "10.0.0.5", "3128", "'10.0.0.5':3128|'10.0.0.5':3128|'':0",
     "http://10.0.0.5 3128|http://10.0.0.5 3128|"},
    {kSocks, "10.0.0.6", "1080", "'':0|'':0|'10.0.0.6':1080", "||socks://10.0.0.6 1080"},
    {kSocks, "10.0.0.7", "1081", "'':0|'':0|'10.0.0.7':1081", "||socks://10.0.0.7 1081"},
    {kHttp, "10.0.0.8", "8080", "'10.0.0.8':8080|'10.0.0.8':8080|'':0",
     "http://10.0.0.8 8080|http://10.0.0.8 8080|"},
};

// Read must give a manual setting with the step's protocol, host and port. The port is turned into
// text so it compares with the step's string, for example 3128 against "3128".
void ExpectReadsAs(const ISystemProxy& desktop, const ProtocolStep& step) {
    auto setting = desktop.Read();
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->mode, DesktopProxyMode::kManual);
    EXPECT_EQ(setting->protocol, step.protocol);
    EXPECT_EQ(setting->host, step.host);
    EXPECT_EQ(std::to_string(setting->port), step.port);
}

// The user's own setting before Vantor's proxy, given as the keys set.
struct UserSetting {
    const char* what;
    std::vector<std::pair<std::string, std::string>> gnome;  // "child key" -> value text
    const char* kdeGroup;                                    // lines of [Proxy Settings]
};
// In the GNOME keys a leading space stands for the top-level schema, so " mode" is the mode key
// itself. Each KDE text is a set of whole lines placed at the start of [Proxy Settings]. The last
// row keeps all three entries filled with the proxy off, so restoring must bring back addresses
// the mode does not use.
const UserSetting kUserSettings[] = {
    {"nothing of the user's", {}, ""},
    {"an http proxy",
     {{"http host", "'proxy.corp.example'"}, {"http port", "3128"}, {" mode", "'manual'"}},
     "ProxyType=1\nhttpProxy=http://proxy.corp.example 3128\n"},
    {"a socks proxy",
     {{"socks host", "'socks.corp.example'"}, {"socks port", "1080"}, {" mode", "'manual'"}},
     "ProxyType=1\nsocksProxy=socks://socks.corp.example 1080\n"},
    {"http, https and socks, proxy off",
     {{"http host", "'proxy.corp.example'"}, {"http port", "3128"}, {"https host", "'tls.corp.example'"},
      {"https port", "3129"}, {"socks host", "'socks.corp.example'"}, {"socks port", "1080"}, {" mode", "'none'"}},
     "ProxyType=0\nhttpProxy=http://proxy.corp.example 3128\nhttpsProxy=http://tls.corp.example 3129\n"
     "socksProxy=socks://socks.corp.example 1080\n"},
};

// Splits at the first space. "http host" gives org.gnome.system.proxy.http with key "host", while
// " mode" has an empty child and gives org.gnome.system.proxy with key "mode". Every key text in
// kUserSettings has a space.
std::string GnomeSchemaOf(const std::string& childAndKey, std::string& key) {
    const size_t space = childAndKey.find(' ');
    key = childAndKey.substr(space + 1);
    const std::string child = childAndKey.substr(0, space);
    return child.empty() ? "org.gnome.system.proxy" : "org.gnome.system.proxy." + child;
}
}  // namespace

// A SOCKS proxy goes in the socks entry with http and https emptied, and
// an HTTP proxy empties the socks entry again, so that no program of the
// session ever takes the previous proxy of the other protocol.
TEST(GSettingsProxy, EachProtocolTakesItsEntryAndEmptiesTheOthers) {
    // Starting from defaults makes the socks entry read '':0 at the first HTTP step, whatever an
    // earlier test left there.
    ResetGnomeProxy();
    CGSettingsProxy desktop;
    for (const ProtocolStep& step : kProtocolSteps) {
        SCOPED_TRACE(step.host);
        ASSERT_TRUE(desktop.SetProxy(step.host, step.port, step.protocol));
        EXPECT_EQ(GnomeEntries(), step.gnomeEntries);
        EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "mode"), "'manual'");
        ExpectReadsAs(desktop, step);
    }
}

// Whatever the user had (a socks entry of their own too), it comes back
// exactly after Vantor's proxy of either protocol, and keys the user never
// set are defaults again.
TEST(GSettingsProxy, TheUsersOwnSettingComesBackAfterEitherProtocol) {
    CGSettingsProxy desktop;
    for (const UserSetting& user : kUserSettings) {
        for (DesktopProxyProtocol ours : {kHttp, kSocks}) {
            SCOPED_TRACE(std::string(user.what) + (ours == kSocks ? ", ours socks" : ", ours http"));
            // Each round starts from defaults and sets only the row's keys. Keys absent from the
            // row therefore sit at their default and must still be there after the restore.
            ResetGnomeProxy();
            for (const auto& [childAndKey, value] : user.gnome) {
                std::string key;
                const std::string schema = GnomeSchemaOf(childAndKey, key);
                GsettingsSet(schema, key, value);
            }
            // Captured before SaveValues, so the restore is checked against what another program
            // read, not only against the saved record.
            const std::string entries = GnomeEntries();
            const std::string mode = GsettingsCommand("org.gnome.system.proxy", "mode");
            auto saved = desktop.SaveValues();
            ASSERT_TRUE(saved);
            // One saved value per key the user set, plus one more. With nothing of the user's the
            // count is 1; the last row sets 7 keys and gives 8.
            EXPECT_EQ(saved->size(), user.gnome.size() + 1);  // and the mark of the socks entry
            ASSERT_TRUE(desktop.SetProxy("10.9.9.9", "9999", ours));
            // Without a real change made by our proxy, getting the entries back would prove
            // nothing.
            ASSERT_NE(GnomeEntries(), entries);
            ASSERT_TRUE(desktop.RestoreValues(*saved));
            EXPECT_EQ(GnomeEntries(), entries);
            EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "mode"), mode);
            // Saving again after the restore gives an equal record, so a later round of save and
            // restore starts from the same values.
            EXPECT_EQ(desktop.SaveValues(), saved);
        }
    }
}

// A crash of a version that never wrote the socks entry left values without
// it: putting them back leaves the user's socks entry as it is.
TEST(GSettingsProxy, ValuesSavedWithoutTheSocksEntryLeaveItAlone) {
    CGSettingsProxy desktop;
    ResetGnomeProxy();
    GsettingsSet("org.gnome.system.proxy.socks", "host", "'socks.corp.example'");
    GsettingsSet("org.gnome.system.proxy.socks", "port", "1080");
    // Saved values holding only the mode, with no socks mark. The http keys, which are not among
    // them, go back to their defaults, while the socks entry set above stays.
    const DesktopProxyValues earlier = {{"mode", "'none'"}};
    GsettingsSet("org.gnome.system.proxy.http", "host", "'10.9.9.9'");
    GsettingsSet("org.gnome.system.proxy.http", "port", "9999");
    GsettingsSet("org.gnome.system.proxy", "mode", "'manual'");
    ASSERT_TRUE(desktop.RestoreValues(earlier));
    // The http port reads 8080 because a reset key takes the schema's default. That differs from
    // the 0 that SetProxy writes when it empties an entry (see kProtocolSteps).
    EXPECT_EQ(GnomeEntries(), "'':8080|'':0|'socks.corp.example':1080");
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "mode"), "'none'");
}

TEST(GSettingsProxy, RefusesAnAddressTheDesktopCannotHold) {
    CGSettingsProxy desktop;
    ASSERT_TRUE(desktop.SetProxy("10.0.0.7", "8080", DesktopProxyProtocol::kHttp));
    // A port above 65535 and an empty host are each refused. The earlier accepted proxy and its
    // manual mode stay in place.
    EXPECT_FALSE(desktop.SetProxy("10.0.0.8", "99999", DesktopProxyProtocol::kHttp));
    EXPECT_FALSE(desktop.SetProxy("", "8080", DesktopProxyProtocol::kHttp));
    EXPECT_EQ(GnomeProxyString("http", "host"), "10.0.0.7");
    EXPECT_EQ(GnomeProxyInt("http", "port"), 8080);
    EXPECT_EQ(GnomeProxyString(nullptr, "mode"), "manual");
}

TEST(KdeProxyFile, WritesTheProxyGroupAndKeepsTheRest) {
    TempDir dir("vantor-kde");
    std::string path = dir.File("kioslaverc");
    // Three groups with the proxy group in the middle. The test checks that keys outside [Proxy
    // Settings], and NoProxyFor inside it, survive, and that the old httpProxy line is replaced.
    ASSERT_TRUE(WriteWholeFile(path,
                               "[Cache]\nMaxCacheSize=51200\n\n[Proxy Settings]\nNoProxyFor=localhost\n"
                               "ProxyType=0\nhttpProxy=http://old.example 1\n\n[UserAgent]\nSendLanguage=true\n"));
    CKdeProxyFile desktop(path);
    ASSERT_TRUE(desktop.SetProxy("192.0.2.4", "8080", DesktopProxyProtocol::kHttp));
    std::string text = ReadWholeFile(path);
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "ProxyType"), "1");
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "httpProxy"), "http://192.0.2.4 8080");
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "httpsProxy"), "http://192.0.2.4 8080");
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "NoProxyFor"), "localhost");
    EXPECT_EQ(KdeConfigValue(text, "Cache", "MaxCacheSize"), "51200");
    EXPECT_EQ(KdeConfigValue(text, "UserAgent", "SendLanguage"), "true");
    // The new key landed inside its group, not after [UserAgent].
    EXPECT_LT(text.find("httpsProxy="), text.find("[UserAgent]"));

    // SetDirect writes ProxyType 0 and leaves the address entries as they were.
    ASSERT_TRUE(desktop.SetDirect());
    text = ReadWholeFile(path);
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "ProxyType"), "0");
    EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "httpProxy"), "http://192.0.2.4 8080");
}

// The same steps in kioslaverc, with KIO's reparse rules left to KioReparseTest.
TEST(KdeProxyFile, EachProtocolTakesItsEntryAndEmptiesTheOthers) {
    TempDir dir("vantor-kde");
    const std::string path = dir.File("kioslaverc");
    ASSERT_TRUE(WriteWholeFile(path, "[Proxy Settings]\nNoProxyFor=localhost\n\n[Cache]\nMaxCacheSize=51200\n"));
    CKdeProxyFile desktop(path);
    for (const ProtocolStep& step : kProtocolSteps) {
        SCOPED_TRACE(step.host);
        ASSERT_TRUE(desktop.SetProxy(step.host, step.port, step.protocol));
        const std::string text = ReadWholeFile(path);
        std::string entries;
        // KdeConfigEntry tells a missing key ("(none)") from one present with an empty value. The
        // expected texts therefore show that emptied entries are written as empty keys, not
        // removed.
        for (const char* key : {"httpProxy", "httpsProxy", "socksProxy"})
            entries += KdeConfigEntry(text, "Proxy Settings", key).value_or("(none)") + "|";
        entries.pop_back();
        EXPECT_EQ(entries, step.kdeEntries);
        EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "ProxyType"), "1");
        EXPECT_EQ(KdeConfigValue(text, "Proxy Settings", "NoProxyFor"), "localhost");
        EXPECT_EQ(KdeConfigValue(text, "Cache", "MaxCacheSize"), "51200");
        ExpectReadsAs(desktop, step);
    }
}

TEST(KdeProxyFile, TheUsersOwnFileComesBackAfterEitherProtocol) {
    TempDir dir("vantor-kde");
    const std::string path = dir.File("kioslaverc");
    CKdeProxyFile desktop(path);
    for (const UserSetting& user : kUserSettings) {
        for (DesktopProxyProtocol ours : {kHttp, kSocks}) {
            SCOPED_TRACE(std::string(user.what) + (ours == kSocks ? ", ours socks" : ", ours http"));
            // The user's lines go first in the group, ahead of NoProxyFor, and the whole file is
            // compared afterwards. The restore must keep the line order, the blank line and the
            // absence of any proxy key the user never had.
            const std::string original = std::string("[Proxy Settings]\n") + user.kdeGroup +
                                         "NoProxyFor=localhost\n\n[Cache]\nMaxCacheSize=51200\n";
            ASSERT_TRUE(WriteWholeFile(path, original));
            auto saved = desktop.SaveValues();
            ASSERT_TRUE(saved);
            ASSERT_TRUE(desktop.SetProxy("10.9.9.9", "9999", ours));
            ASSERT_NE(ReadWholeFile(path), original);
            ASSERT_TRUE(desktop.RestoreValues(*saved));
            EXPECT_EQ(ReadWholeFile(path), original);
        }
    }
}

TEST(KdeProxyFile, ValuesSavedWithoutTheSocksEntryLeaveItAlone) {
    TempDir dir("vantor-kde");
    const std::string path = dir.File("kioslaverc");
    ASSERT_TRUE(WriteWholeFile(path, "[Proxy Settings]\nProxyType=1\nhttpProxy=http://10.9.9.9 9999\n"
                                     "socksProxy=socks://socks.corp.example 1080\n"));
    CKdeProxyFile desktop(path);
    // The values hold only ProxyType. The httpProxy line, absent from them, is removed, while
    // socksProxy, for which they carry no mark, is left as found.
    ASSERT_TRUE(desktop.RestoreValues({{"ProxyType", "0"}}));
    EXPECT_EQ(ReadWholeFile(path), "[Proxy Settings]\nProxyType=0\nsocksProxy=socks://socks.corp.example 1080\n");
}

TEST(KdeProxyFile, StartsAMissingFileAndFolder) {
    TempDir dir("vantor-kde");
    // Neither the config folder nor the file exists yet; SetProxy makes both.
    std::string path = dir.Path() + "/config/kioslaverc";
    CKdeProxyFile desktop(path);
    ASSERT_TRUE(desktop.SetProxy("192.0.2.9", "3128", DesktopProxyProtocol::kHttp));
    // A new file gets only the proxy group, with keys in the order httpProxy, httpsProxy, an empty
    // socksProxy, then ProxyType.
    EXPECT_EQ(ReadWholeFile(path), "[Proxy Settings]\nhttpProxy=http://192.0.2.9 3128\nhttpsProxy=http://192.0.2.9 "
                                   "3128\nsocksProxy=\nProxyType=1\n");
    EXPECT_FALSE(desktop.SetProxy("192.0.2.9", "0", DesktopProxyProtocol::kHttp));
    // A host text with a line break would write a line of its own.
    std::string before = ReadWholeFile(path);
    EXPECT_FALSE(desktop.SetProxy("192.0.2.9\nProxyType=0", "3128", DesktopProxyProtocol::kHttp));
    // A space is refused too, since the written entry separates host and port with one.
    EXPECT_FALSE(desktop.SetProxy("192.0.2.9 1", "3128", DesktopProxyProtocol::kHttp));
    EXPECT_EQ(ReadWholeFile(path), before);
}

TEST(DesktopProxyChoice, HostTexts) {
    // An IPv6 text with colons is accepted. Refused are the empty text, a line break or carriage
    // return, a space, '=', brackets and a text of 256 characters; these characters separate keys,
    // values, lines and groups in a file like kioslaverc.
    for (const char* good : {"10.0.0.5", "proxy-1.example", "::1"}) EXPECT_TRUE(IsProxyHostText(good)) << good;
    for (const char* bad : {"", "10.0.0.5\n", "a b", "x=y", "[Proxy]", "h\r"}) EXPECT_FALSE(IsProxyHostText(bad)) << bad;
    EXPECT_FALSE(IsProxyHostText(std::string(256, 'a')));
}

TEST(KdeProxyFile, SessionFileFollowsXdgConfigHome) {
    // The old values are copied into strings before any setenv or unsetenv, because the pointer
    // getenv returned may not stay valid once the environment changes.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/home/someone/.cfg", 1);
    EXPECT_EQ(CKdeProxyFile::SessionFilePath(), "/home/someone/.cfg/kioslaverc");
    // Without XDG_CONFIG_HOME and HOME: the user's own home, never /tmp.
    unsetenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string keepHome = savedHome ? savedHome : "";
    unsetenv("HOME");
    // HomeFolder still gives a home with HOME unset, and the file goes under its .config folder.
    EXPECT_EQ(CKdeProxyFile::SessionFilePath(), HomeFolder() + "/.config/kioslaverc");
    EXPECT_NE(CKdeProxyFile::SessionFilePath().rfind("/tmp/", 0), 0u);
    // HOME is put back only if it had a value. XDG_CONFIG_HOME below is either put back or left
    // unset, matching how it was found.
    if (savedHome) setenv("HOME", keepHome.c_str(), 1);
    if (saved) {
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

// What another program of the session set, read back as the web fetches of
// the desktop's proxy mode see it.
TEST(GSettingsProxy, ReadsModeAddressAndIgnoredHosts) {
    CGSettingsProxy desktop;
    // Keys are set as another program would set them, with the mode last. Read must return the
    // http host and port, and the ignore-hosts list parsed from GVariant array text.
    GsettingsSet("org.gnome.system.proxy.http", "host", "'192.0.2.20'");
    GsettingsSet("org.gnome.system.proxy.http", "port", "8888");
    GsettingsSet("org.gnome.system.proxy", "ignore-hosts", "['intranet.example', '10.0.0.0/8']");
    GsettingsSet("org.gnome.system.proxy", "mode", "'manual'");
    auto setting = desktop.Read();
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->mode, DesktopProxyMode::kManual);
    EXPECT_EQ(setting->host, "192.0.2.20");
    EXPECT_EQ(setting->port, 8888);
    EXPECT_EQ(setting->ignoreHosts, (std::vector<std::string>{"intranet.example", "10.0.0.0/8"}));
    // The mode text maps to the enum: 'auto' to kAutomatic and 'none' to kNone.
    GsettingsSet("org.gnome.system.proxy", "mode", "'auto'");
    EXPECT_EQ(desktop.Read()->mode, DesktopProxyMode::kAutomatic);
    GsettingsSet("org.gnome.system.proxy", "mode", "'none'");
    EXPECT_EQ(desktop.Read()->mode, DesktopProxyMode::kNone);
    // After the reset, Read gives the schema's default list, which here holds three entries.
    GsettingsReset("org.gnome.system.proxy", "ignore-hosts");
    EXPECT_EQ(desktop.Read()->ignoreHosts, (std::vector<std::string>{"localhost", "127.0.0.0/8", "::1"}));
}

// The user's own values come back exactly; keys the user never set go back
// to the desktop's defaults.
TEST(GSettingsProxy, SavedValuesComeBackExactly) {
    CGSettingsProxy desktop;
    ResetGnomeProxy();
    GsettingsSet("org.gnome.system.proxy.http", "host", "'proxy.corp.example'");
    GsettingsSet("org.gnome.system.proxy.http", "port", "3128");
    GsettingsSet("org.gnome.system.proxy", "mode", "'manual'");
    auto saved = desktop.SaveValues();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 3u + 1);  // https was never set by the user; the mark of the socks entry

    ASSERT_TRUE(desktop.SetProxy("10.9.9.9", "9999", DesktopProxyProtocol::kHttp));
    // SetDirect after SetProxy leaves the mode at 'none', so the restore must bring back 'manual'
    // as well as the address.
    ASSERT_TRUE(desktop.SetDirect());
    ASSERT_TRUE(desktop.RestoreValues(*saved));
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "mode"), "'manual'");
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "host"), "'proxy.corp.example'");
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.http", "port"), "3128");
    // The https keys were not saved, so they come back as their defaults: an empty host and port
    // 0.
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.https", "host"), "''");
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy.https", "port"), "0");
    EXPECT_EQ(desktop.SaveValues(), saved);

    // A damaged value is refused, never written.
    DesktopProxyValues bad = *saved;
    // Two kinds of damage are tried: a mode name the setting does not accept, and a text that is
    // not a complete quoted string.
    bad["mode"] = "'sideways'";
    EXPECT_FALSE(desktop.RestoreValues(bad));
    bad["mode"] = "'none";
    EXPECT_FALSE(desktop.RestoreValues(bad));
    EXPECT_EQ(GsettingsCommand("org.gnome.system.proxy", "mode"), "'manual'");
}

TEST(KdeProxyFile, ReadsTheProxyAsKioDoes) {
    struct Case {
        const char* group;
        std::optional<DesktopProxyMode> mode;  // nullopt: the environment's variables apply
        const char* host;
        int port;
        // Defaults to HTTP, so only the SOCKS row names a protocol.
        DesktopProxyProtocol protocol = DesktopProxyProtocol::kHttp;
    } cases[] = {
        {"ProxyType=1\nhttpProxy=http://192.0.2.4 8080\n", DesktopProxyMode::kManual, "192.0.2.4", 8080},
        {"ProxyType=1\nhttpProxy=\nsocksProxy=socks://192.0.2.6 1080\n", DesktopProxyMode::kManual, "192.0.2.6", 1080,
         DesktopProxyProtocol::kSocks},
        {"ProxyType=1\nhttpProxy=http://192.0.2.4 8080\nsocksProxy=socks://192.0.2.6 1080\n", DesktopProxyMode::kManual,
         "192.0.2.4", 8080},
        {"ProxyType=1\nsocksProxy=socks://192.0.2.6 0\n", DesktopProxyMode::kNone, "", 0},
        {"ProxyType=1\nhttpProxy=http://proxy.example:3128/\n", DesktopProxyMode::kManual, "proxy.example", 3128},
        {"ProxyType=1\nhttpProxy=192.0.2.5:81\n", DesktopProxyMode::kManual, "192.0.2.5", 81},
        {"ProxyType=1\nhttpProxy=http://192.0.2.4 99999\n", DesktopProxyMode::kNone, "", 0},
        {"ProxyType=0\nhttpProxy=http://192.0.2.4 8080\n", DesktopProxyMode::kNone, "", 0},
        {"ProxyType=2\nProxy Config Script=http://wpad/x.pac\n", DesktopProxyMode::kAutomatic, "", 0},
        {"ProxyType=3\n", DesktopProxyMode::kAutomatic, "", 0},
        {"ProxyType=4\nhttpProxy=http_proxy\n", std::nullopt, "", 0},
        {"", DesktopProxyMode::kNone, "", 0},
    };
    TempDir dir("vantor-kde");
    std::string path = dir.File("kioslaverc");
    // Each row gets its own file behind the same NoProxyFor line and a fresh reader. The ignore
    // list is therefore checked in every mode: it is split at commas, with spaces dropped.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(path, std::string("[Proxy Settings]\nNoProxyFor=localhost, .corp.example\n") + c.group));
        auto setting = CKdeProxyFile(path).Read();
        // Comparing has_value first means c.mode is only dereferenced below for rows that expect a
        // setting.
        ASSERT_EQ(setting.has_value(), c.mode.has_value()) << c.group;
        if (!setting) continue;
        EXPECT_EQ(setting->mode, *c.mode) << c.group;
        EXPECT_EQ(setting->host, c.host) << c.group;
        EXPECT_EQ(setting->port, c.port) << c.group;
        EXPECT_EQ(setting->protocol, c.protocol) << c.group;
        EXPECT_EQ(setting->ignoreHosts, (std::vector<std::string>{"localhost", ".corp.example"})) << c.group;
    }
}

TEST(KdeProxyFile, SavedValuesComeBackExactly) {
    TempDir dir("vantor-kde");
    std::string path = dir.File("kioslaverc");
    const std::string original =
        "[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.corp.example 3128\nNoProxyFor=localhost\n\n"
        "[Cache]\nMaxCacheSize=51200\n";
    ASSERT_TRUE(WriteWholeFile(path, original));
    CKdeProxyFile desktop(path);
    auto saved = desktop.SaveValues();
    ASSERT_TRUE(saved);
    ASSERT_TRUE(desktop.SetProxy("10.9.9.9", "9999", DesktopProxyProtocol::kHttp));
    ASSERT_TRUE(desktop.RestoreValues(*saved));
    // httpsProxy was not there before and is not there after.
    EXPECT_EQ(ReadWholeFile(path), original);
    DesktopProxyValues bad = *saved;
    // A line break inside the value would add a second ProxyType line. The whole restore is
    // refused and the file stays byte for byte as it was.
    bad["ProxyType"] = "0\nProxyType=4";
    EXPECT_FALSE(desktop.RestoreValues(bad));
    EXPECT_EQ(ReadWholeFile(path), original);
}
