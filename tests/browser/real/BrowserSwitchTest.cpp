// Real browsers follow the switch: Vantor makes proxy A active, then B, then
// goes direct, and a page that the browser keeps loading from the project's
// own server arrives through A, then through B, then directly.  The proxies
// are real squid and tinyproxy on their own loopback addresses, and they
// send out from those addresses, so the server tells every load apart by
// its peer (and a proxy's Via header).  A SOCKS5 proxy S (microsocks, which
// speaks nothing but SOCKS5) does the same: a load that arrives from its
// address went through SOCKS5.
//
//   - Firefox ESR with the add-on (the real extension and native host),
//     its own proxy setting "none";
//   - Firefox ESR with its default "use system proxy settings", no add-on,
//     following GSettings (keyfile backend);
//   - Chromium on a GNOME-like session, following GSettings, the SOCKS
//     entry too.
//
// Every browser runs headless on a private profile in a private home and
// is ended by its pid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "browser/FirefoxHostProtocol.h"
#include "doubles/RecordingSystemProxy.h"
#include "doubles/RecordingUi.h"
#include "platform/Paths.h"
#include "platform/proxy/gnome/GSettingsProxy.h"
#include "support/LabServer.h"
#include "support/ProxyFarm.h"
#include "support/SwitchTestSupport.h"
#include "support/TempDir.h"
#include "switching/ProxySwitcher.h"

extern char** environ;
using namespace std::chrono_literals;

namespace {
// The desktop of this test program: GSettings in a keyfile of a fresh
// folder and a private home, set before GIO is first used.
struct PrivateDesktop {
    std::string folder;
    PrivateDesktop() {
        char pattern[] = "/tmp/vantor-browsers-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder = pattern;
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        setenv("HOME", (folder + "/home").c_str(), 1);
        CreateFolderPath(folder + "/home/");
        CreateFolderPath(folder + "/config/");
    }
    ~PrivateDesktop() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
} g_desktop;

std::string BuildDir() {
    const char* build = std::getenv("VANTOR_BUILD_DIR");
    return build ? build : ".";
}

// The page the browser keeps open: it asks for /probe every 300 ms, each
// time on a fresh request, so every load follows the proxy setting of its
// moment.
const char kPollPage[] =
    "<!DOCTYPE html><html><body><p id=n>0</p><script>\n"
    "let n = 0;\n"
    "function next() { n++; document.getElementById('n').textContent = n;\n"
    "  fetch('/probe?n=' + n + '&t=' + Date.now(), {cache: 'no-store'}).catch(() => {})\n"
    "    .finally(() => setTimeout(next, 300)); }\n"
    "next();\n"
    "</script></body></html>";

// A browser process ended by its pid when the object goes.
class Browser {
public:
    Browser(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& extraEnvironment) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            if (!extraEnvironment.count(name)) env.push_back(entry);
        }
        for (const auto& [name, value] : extraEnvironment) env.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Its own process group, so that every child it starts ends with it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~Browser() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Which way a load came: through one of the proxies, or directly.
std::string RouteOf(const LabRequest& request, const std::vector<std::string>& proxyAddresses) {
    for (const std::string& address : proxyAddresses)
        if (request.peerAddress == address) return address;
    for (const auto& [name, value] : request.headers)
        if (strcasecmp(name.c_str(), "Via") == 0) return "via " + value;
    return "direct";
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("/usr/bin/firefox-esr") || !HaveProgram("/usr/bin/chromium"))
            FAIL() << "firefox-esr and chromium are needed: run tools/install-deps.sh";
        ASSERT_TRUE(lab.Start());
        lab.SetPage("/poll", LabReply{200, "text/html", kPollPage});
        lab.SetPage("/probe", LabReply{200, "text/plain", "probe"});
        ASSERT_TRUE(farm.Start()) << farm.Diagnostics();
        proxyAddresses = {farm.At(0).Address(), farm.At(1).Address(), farm.At(2).Address()};
        records = AddRecords(list, {farm.At(0).HostPort(), farm.At(1).HostPort(), farm.At(2).HostPort()});
        records[2]->kind = ProxyKind::kSocks5;
        host.settingsRecord = &settings;
        // The check after each switch fetches the lab's page, nothing beyond.
        settings.TestAgainstUrl = lab.Url("/speed.html");
        settings.TestAgainstKeyword = lab.SpeedKeyword();
    }

    void MakeSwitcher(std::unique_ptr<ISystemProxy> desktop, const FirefoxEndpoints& firefox) {
        SwitcherOptions options;
        options.firefox = firefox;
        options.rememberedDesktopFile = profiles.File("UserDesktopProxy.ini");
        switcher = std::make_unique<CProxySwitcher>(list, settings, ui, host, std::move(desktop), options);
    }

    void UseA() {
        host.selection = {0};
        switcher->HandleCommand(ID_SET_ACTIVE);
    }
    void UseB() {
        host.selection = {1};
        switcher->HandleCommand(ID_SET_ACTIVE);
    }
    void UseSocks5() {
        host.selection = {2};
        switcher->HandleCommand(ID_SET_ACTIVE);
    }
    void GoDirect() { switcher->HandleCommand(ID_DIRECT_CONNECTION); }

    // Plays the window thread until the browser's loads come the expected
    // way: after a change, loads already under way may still come the old
    // way for a moment; from the first load the expected way on, every
    // following load must come that way too (three in a row).
    ::testing::AssertionResult LoadsCome(const std::string& expected, std::chrono::seconds limit) {
        size_t seen = lab.Requests().size();
        int inARow = 0;
        std::string last = "(no load)";
        bool ok = host.PumpUntil(
            [&] {
                std::vector<LabRequest> requests = lab.Requests();
                for (; seen < requests.size(); ++seen) {
                    if (requests[seen].path != "/probe") continue;
                    last = RouteOf(requests[seen], proxyAddresses);
                    if (last == expected) {
                        ++inARow;
                    } else if (inARow > 0) {
                        inARow = -1000;  // went back the old way after the new one
                    }
                }
                return inARow >= 3;
            },
            limit);
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "loads did not come " << expected << "; the last came " << last
                                             << (inARow < 0 ? " (after some came the new way)" : "");
    }

    std::string PollUrl() const { return lab.Url("/poll"); }

    // Chromium headless on a private profile, reaching nothing but the lab.
    std::vector<std::string> ChromiumCommand() const {
        return {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--disable-domain-reliability", "--metrics-recording-only",
                "--user-data-dir=" + profiles.File("chromium"), "--remote-debugging-port=0", PollUrl()};
    }

    // The add-on as a user has it: vnt.xpi in the profile (unsigned, so the
    // profile allows that), the host's manifest installed the way "Add
    // Firefox proxy support" installs it, and the real host relaying
    // Vantor's states; command and environment start that Firefox.
    void SetUpFirefoxWithTheAddon() {
        FirefoxEndpoints ports;
        ports.pushPort = FreeLoopbackPort();
        ports.greetingPort = FreeLoopbackPort();
        MakeSwitcher(std::make_unique<CRecordingSystemProxy>(), ports);
        ASSERT_TRUE(switcher->StartFirefoxListener());
        ASSERT_TRUE(InstallFirefoxNativeHost(HomeFolder(), BuildDir()));

        std::string profile = FirefoxProfile("addon", {"\"xpinstall.signatures.required\", false",
                                                       "\"extensions.autoDisableScopes\", 0",
                                                       "\"network.proxy.type\", 0"});
        CreateFolderPath(profile + "/extensions/");
        ASSERT_TRUE(WriteWholeFile(profile + "/extensions/" + std::string(kFirefoxAddonId) + ".xpi",
                                   ReadWholeFile(BuildDir() + "/vnt.xpi")));
        environment = {{"MOZ_HEADLESS", "1"},
                       {"VANTOR_ADDON_PORTS",
                        std::to_string(ports.pushPort) + ":" + std::to_string(ports.greetingPort)},
                       {"GSETTINGS_BACKEND", "memory"}};
        command = {"firefox-esr", "--headless", "--no-remote", "--profile", profile, PollUrl()};
    }
    std::vector<std::string> command;
    std::map<std::string, std::string> environment;

    // Vantor changes only the desktop setting (GSettings), with the given
    // ignore-hosts list in place of GNOME's default, which keeps loopback
    // off proxies.
    void MakeDesktopSwitcher(const std::string& ignoreHosts) {
        GsettingsSet("org.gnome.system.proxy", "ignore-hosts", ignoreHosts);
        FirefoxEndpoints unused;
        unused.pushPort = FreeLoopbackPort();
        unused.greetingPort = FreeLoopbackPort();
        settings.ChangeFFProxy = 0;
        MakeSwitcher(std::make_unique<CGSettingsProxy>(), unused);
    }

    // With A active since the browser started: its loads come through A,
    // then B, then directly.
    void ExpectLoadsFollowAThenBThenDirect(std::chrono::seconds firstLoad) {
        EXPECT_TRUE(LoadsCome(proxyAddresses[0], firstLoad));
        UseB();
        EXPECT_TRUE(LoadsCome(proxyAddresses[1], std::chrono::seconds(30)));
        GoDirect();
        EXPECT_TRUE(LoadsCome("direct", std::chrono::seconds(30)));
    }

    // With S active since the browser started: its loads come through S,
    // then A (from SOCKS to HTTP), then S again, then directly.
    void ExpectLoadsFollowSocksThenHttpThenDirect(std::chrono::seconds firstLoad) {
        EXPECT_TRUE(LoadsCome(proxyAddresses[2], firstLoad));
        UseA();
        EXPECT_TRUE(LoadsCome(proxyAddresses[0], std::chrono::seconds(30)));
        UseSocks5();
        EXPECT_TRUE(LoadsCome(proxyAddresses[2], std::chrono::seconds(30)));
        GoDirect();
        EXPECT_TRUE(LoadsCome("direct", std::chrono::seconds(30)));
    }

    // A Firefox profile that reaches nothing but the lab: no updates,
    // telemetry, safe browsing, captive portal or other background traffic.
    std::string FirefoxProfile(const std::string& name, const std::vector<std::string>& extraPrefs) {
        std::string folder = profiles.File(name);
        CreateFolderPath(folder + "/");
        std::string prefs;
        for (const char* pref :
             {"\"network.proxy.allow_hijacking_localhost\", true", "\"browser.shell.checkDefaultBrowser\", false",
              "\"app.update.auto\", false", "\"app.update.enabled\", false", "\"extensions.update.enabled\", false",
              "\"extensions.getAddons.cache.enabled\", false", "\"datareporting.policy.dataSubmissionEnabled\", false",
              "\"datareporting.healthreport.uploadEnabled\", false", "\"toolkit.telemetry.enabled\", false",
              "\"toolkit.telemetry.unified\", false", "\"browser.safebrowsing.malware.enabled\", false",
              "\"browser.safebrowsing.phishing.enabled\", false",
              "\"browser.safebrowsing.downloads.enabled\", false", "\"browser.safebrowsing.update.enabled\", false",
              "\"network.captive-portal-service.enabled\", false", "\"network.connectivity-service.enabled\", false",
              "\"network.dns.disablePrefetch\", true", "\"network.prefetch-next\", false",
              "\"network.http.speculative-parallel-limit\", 0", "\"browser.newtabpage.enabled\", false",
              "\"browser.startup.page\", 0", "\"browser.startup.homepage_override.mstone\", \"ignore\"",
              "\"browser.aboutwelcome.enabled\", false", "\"services.settings.server\", \"http://127.0.0.1:9/\"",
              "\"browser.region.network.url\", \"\"", "\"browser.search.geoip.url\", \"\"",
              "\"media.gmp-manager.url\", \"\"", "\"extensions.systemAddon.update.url\", \"\"",
              "\"network.trr.mode\", 5", "\"browser.ping-centre.telemetry\", false",
              "\"extensions.blocklist.enabled\", false", "\"security.OCSP.enabled\", 0"})
            prefs += std::string("user_pref(") + pref + ");\n";
        for (const std::string& pref : extraPrefs) prefs += "user_pref(" + pref + ");\n";
        WriteWholeFile(folder + "/user.js", prefs);
        return folder;
    }

    TempDir profiles{"vantor-profiles"};
    LabServer lab;
    ProxyFarm farm{{ProxyProgram::kSquid, ProxyProgram::kTinyproxy, ProxyProgram::kMicrosocks}};
    std::vector<std::string> proxyAddresses;
    CProxyList list;
    std::vector<CProxyRecord*> records;
    CSettings settings;
    RecordingUi ui;
    SwitchTestHost host;
    std::unique_ptr<CProxySwitcher> switcher;
};
}  // namespace

// Firefox with the add-on follows every switch, and keeps the last state.
TEST_F(BrowserTest, FirefoxWithTheAddonFollowsTheSwitch) {
    ASSERT_NO_FATAL_FAILURE(SetUpFirefoxWithTheAddon());
    UseA();
    auto firefox = std::make_unique<Browser>(command, environment);
    ASSERT_TRUE(firefox->Started());
    ExpectLoadsFollowAThenBThenDirect(90s);
    UseA();
    EXPECT_TRUE(LoadsCome(proxyAddresses[0], 30s));

    // The add-on keeps the last state across restarts: Firefox started
    // again while Vantor is gone still goes through A.
    firefox.reset();
    switcher.reset();
    firefox = std::make_unique<Browser>(command, environment);
    ASSERT_TRUE(firefox->Started());
    EXPECT_TRUE(LoadsCome(proxyAddresses[0], 90s));
}

// A SOCKS5 proxy reaches Firefox through the add-on: Firefox on "use system
// proxy settings" would speak SOCKS4 to the desktop's SOCKS entry, which a
// SOCKS5-only server refuses.
TEST_F(BrowserTest, FirefoxWithTheAddonTakesASocks5Proxy) {
    ASSERT_NO_FATAL_FAILURE(SetUpFirefoxWithTheAddon());
    UseSocks5();
    Browser firefox(command, environment);
    ASSERT_TRUE(firefox.Started());
    ExpectLoadsFollowSocksThenHttpThenDirect(90s);
}

// The watch finds the active proxy dead and the next one takes over:
// Firefox's loads follow through the add-on.
TEST_F(BrowserTest, FirefoxWithTheAddonFollowsTheWatchWhenTheActiveProxyDies) {
    settings.Timeout = 2;
    settings.WatchInterval = 1;
    settings.WatchFailures = 2;
    ASSERT_NO_FATAL_FAILURE(SetUpFirefoxWithTheAddon());
    UseA();
    host.selection = {1};
    switcher->HandleCommand(ID_ENABLE_AUTO_SWITCH);
    Browser firefox(command, environment);
    ASSERT_TRUE(firefox.Started());
    EXPECT_TRUE(LoadsCome(proxyAddresses[0], 90s));
    farm.At(0).Kill();
    EXPECT_TRUE(LoadsCome(proxyAddresses[1], 30s));
}

// No add-on: Firefox's default "use system proxy settings" reads GSettings.
TEST_F(BrowserTest, FirefoxWithSystemSettingsFollowsTheDesktop) {
    MakeDesktopSwitcher("@as []");
    std::string profile = FirefoxProfile("system", {"\"network.proxy.type\", 5"});

    UseA();
    Browser firefox({"firefox-esr", "--headless", "--no-remote", "--profile", profile, PollUrl()},
                    {{"MOZ_HEADLESS", "1"}, {"XDG_CURRENT_DESKTOP", "GNOME"}});
    ASSERT_TRUE(firefox.Started());
    ExpectLoadsFollowAThenBThenDirect(90s);
}

// Chromium on a GNOME-like session reads the same GSettings keys.
TEST_F(BrowserTest, ChromiumFollowsTheDesktop) {
    MakeDesktopSwitcher("['<-loopback>']");  // Chromium also keeps loopback off proxies unless told

    UseA();
    Browser chromium(ChromiumCommand(), {{"XDG_CURRENT_DESKTOP", "GNOME"}});
    ASSERT_TRUE(chromium.Started());
    ExpectLoadsFollowAThenBThenDirect(60s);
}

// Chromium takes the desktop's SOCKS entry as SOCKS5, with http and https
// emptied so that nothing else is in its way.
TEST_F(BrowserTest, ChromiumTakesTheDesktopsSocksEntryAsSocks5) {
    MakeDesktopSwitcher("['<-loopback>']");

    UseSocks5();
    Browser chromium(ChromiumCommand(), {{"XDG_CURRENT_DESKTOP", "GNOME"}});
    ASSERT_TRUE(chromium.Started());
    ExpectLoadsFollowSocksThenHttpThenDirect(60s);
}
