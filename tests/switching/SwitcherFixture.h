#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "doubles/RecordingUi.h"
#include "doubles/ScriptedSpeedCheck.h"
#include "platform/proxy/gnome/GSettingsProxy.h"
#include "support/SwitchTestSupport.h"
#include "support/TempDir.h"
#include "switching/ProxySwitcher.h"

// Log lines also go into the host's event trail, so that the order of log
// lines, redraws, timers and desktop changes can be checked as one sequence.
class TrailUi : public RecordingUi {
public:
    explicit TrailUi(SwitchTestHost& host) : host_(host) {}
    void Log(std::string_view text) override {
        RecordingUi::Log(text);
        host_.Note("log " + std::string(text));
    }

private:
    SwitchTestHost& host_;
};

// The real GSettings backend, noting each change, its time and its thread.
class TrailDesktop : public ISystemProxy {
public:
    struct Change {
        std::string what;
        std::chrono::steady_clock::time_point when;
        std::thread::id thread;
    };
    explicit TrailDesktop(SwitchTestHost& host) : host_(host) {}
    std::string Name() const override { return "GSettings"; }
    bool SetProxy(std::string_view host, std::string_view port, DesktopProxyProtocol protocol) override {
        Keep(std::string(protocol == DesktopProxyProtocol::kSocks ? "desktop socks proxy " : "desktop proxy ") +
             std::string(host) + ":" + std::string(port));
        return real_.SetProxy(host, port, protocol);
    }
    bool SetDirect() override {
        Keep("desktop direct");
        return real_.SetDirect();
    }
    std::optional<DesktopProxySetting> Read() const override { return real_.Read(); }
    std::optional<DesktopProxyValues> SaveValues() const override { return real_.SaveValues(); }
    bool RestoreValues(const DesktopProxyValues& values) override {
        Keep("desktop restore");
        return real_.RestoreValues(values);
    }
    std::vector<Change> changes;

private:
    void Keep(std::string what) {
        host_.Note(what);
        changes.push_back({std::move(what), std::chrono::steady_clock::now(), std::this_thread::get_id()});
    }
    SwitchTestHost& host_;
    CGSettingsProxy real_;
};

class SwitcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(addon.Ok());
        ResetDesktop();
        host.settingsRecord = &settings;
        Make();
    }

    // The desktop's defaults: no proxy of the user's.
    static void ResetDesktop() {
        for (const char* key : {"mode", "ignore-hosts"}) GsettingsReset("org.gnome.system.proxy", key);
        for (const char* child :
             {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https", "org.gnome.system.proxy.socks"})
            for (const char* key : {"host", "port"}) GsettingsReset(child, key);
    }

    void Make() {
        switcher.reset();
        auto d = std::make_unique<TrailDesktop>(host);
        desktop = d.get();
        SwitcherOptions options;
        options.firefox.pushPort = addon.Port();
        options.firefox.greetingPort = greetingPort;
        options.programFolder = "/opt/vantor";
        options.rememberedDesktopFile = RememberedFile();
        options.speedCheck = probe;
        switcher = std::make_unique<CProxySwitcher>(list, settings, ui, host, std::move(d), options);
    }

    // Waits for the Firefox pushes and returns the last one the add-on got.
    std::string LastPush() {
        switcher->FlushFirefox();
        EXPECT_TRUE(addon.Sync());
        std::vector<std::string> got = addon.Messages();
        return got.empty() ? std::string() : got.back();
    }

    // Plays the window thread until the active proxy is another than from.
    bool PumpUntilSwitched(const CProxyRecord* from) {
        return host.PumpUntil([&] { return switcher->ActiveProxy() != from; }, std::chrono::seconds(3));
    }
    // Plays the window thread until the checks of a switch have ended.
    bool PumpUntilChecked() {
        return host.PumpUntil([&] { return !switcher->Switching(); }, std::chrono::seconds(5));
    }

    void Select(std::vector<int> rows) { host.selection = std::move(rows); }

    // The real probe against a speed page of the lab, short limits, and a
    // watch every second; a new switcher takes them.
    void UseRealCheck(const std::string& speedUrl, const std::string& keyword, int watchFailures) {
        settings.TestAgainstUrl = speedUrl;
        settings.TestAgainstKeyword = keyword;
        settings.Timeout = 2;
        settings.WatchInterval = 1;
        settings.WatchFailures = watchFailures;
        probe = std::make_shared<CSpeedCheck>();
        Make();
    }

    std::string RememberedFile() const { return dataFolder.File("UserDesktopProxy.ini"); }

    TempDir dataFolder{"vantor-data"};
    CProxyList list;
    CSettings settings;
    SwitchTestHost host;
    TrailUi ui{host};
    AddonListener addon;
    uint16_t greetingPort = FreeLoopbackPort();
    TrailDesktop* desktop = nullptr;
    // The addresses of most tests are not proxies: the probe is played.
    std::shared_ptr<ScriptedSpeedCheck> speedCheck = std::make_shared<ScriptedSpeedCheck>();
    // The probe the next Make() gives the switcher.
    std::shared_ptr<ISpeedCheck> probe = speedCheck;
    std::unique_ptr<CProxySwitcher> switcher;
};
