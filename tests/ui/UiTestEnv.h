#pragma once

// What every window test program shares: a private home for the program's
// files, message boxes answered by the test on the window thread, pages
// that are recorded instead of opened, and a desktop proxy setting and
// Firefox ports that reach nothing outside the test.

#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QString>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QUrl>

#include "common/CommandIds.h"
#include "doubles/RecordingSystemProxy.h"
#include "doubles/ScriptedSpeedCheck.h"
#include "platform/Paths.h"
#include "settings/Settings.h"
#include "support/MmdbWriter.h"
#include "support/ProxyFarm.h"
#include "support/TempDir.h"
#include "ui/frame/MainFrame.h"
#include "ui/help/SysWarningDlg.h"

struct UiPrompt {
    QString text;
    bool question = false;
    bool onWindowThread = false;
};

class UiTestEnv {
public:
    UiTestEnv() : home_("vantor-ui") {
        const std::string data = home_.Path() + "/data";
        const std::string runtime = home_.Path() + "/run";
        const std::string config = home_.Path() + "/config";
        CreateFolderPath(data + "/");
        CreateFolderPath(runtime + "/");
        CreateFolderPath(config + "/");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // Balloons of a window without a tray would reach the notifications
        // of the desktop the tests run on; a test that wants them connects
        // to its own bus first.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        CreateFolderPath(DataFolder());
        settings = DefaultSettings(OsVersionCode());
        // Nothing in a test may reach outside the machine: every web address
        // points at a loopback port where nothing listens unless a test
        // starts a lab server there.
        settings.ProxyJudge = "http://127.0.0.9:9/azenv.php";
        settings.VendorSite = "127.0.0.9:9";
        settings.IpEchoUrl = "";
        settings.TestSSLUrl = "https://127.0.0.9:9/";
        settings.TestEmailHost = "127.0.0.9:9";
        settings.CountryDataUrl = "http://127.0.0.9:9/countries.mmdb";
        settings.TestCountry = 0;
        WriteSettings();
        // Country data of the test's own, made today, so that no window test
        // depends on the contents or the age of the shipped data.
        countryData = CountryDataFiles{home_.File("countries.mmdb"), DataFolder() + "countries.mmdb", ""};
        MmdbWriter today(MmdbWriter::Layout::kCountryCode, static_cast<std::uint64_t>(std::time(nullptr)));
        today.Add("198.51.100.0/24", "DE");
        today.WriteTo(countryData.shipped);
    }

    std::string DataFolderPath() const { return DataFolder(); }
    void WriteSettings() const { SaveSettings(settings, DataFolder() + "VNT_Setting.ini"); }

    MainFrameOptions Options() {
        MainFrameOptions o;
        o.prompt = [this](const QString& text, bool question) {
            std::lock_guard lock(mutex_);
            prompts_.push_back({text, question, QThread::currentThread() == qApp->thread()});
            if (!question) return false;
            if (answers_.empty()) return defaultAnswer_;
            bool a = answers_.front();
            answers_.pop_front();
            return a;
        };
        o.openUrl = [this](const QUrl& url) {
            std::lock_guard lock(mutex_);
            opened_.push_back(url);
            return !noProgramOpensPages;
        };
        o.systemProxy = [this]() -> std::unique_ptr<ISystemProxy> {
            auto p = std::make_unique<CRecordingSystemProxy>();
            desktop = p.get();
            return p;
        };
        o.firefox.pushPort = static_cast<uint16_t>(FreePort("127.0.0.1"));
        o.firefox.greetingPort = static_cast<uint16_t>(FreePort("127.0.0.1"));
        o.countryData = countryData;
        // Bare addresses take the remembered kind, as Enter in the dialog
        // gives them; the tests of the dialog itself take this away.
        o.chooseImportKind = [](int, ProxyKind remembered) { return std::optional<ProxyKind>(remembered); };
        // The window's lists hold addresses where no proxy listens.
        o.speedCheck = speedCheck;
        return o;
    }

    // The main window on options, shown and exposed; null when it never
    // became exposed.
    std::unique_ptr<CMainFrame> ShowWindow(MainFrameOptions options) {
        auto frame = std::make_unique<CMainFrame>(std::move(options));
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get())) return nullptr;
        return frame;
    }
    std::unique_ptr<CMainFrame> ShowWindow() { return ShowWindow(Options()); }

    void QueueAnswer(bool yes) {
        std::lock_guard lock(mutex_);
        answers_.push_back(yes);
    }
    void SetDefaultAnswer(bool yes) {
        std::lock_guard lock(mutex_);
        defaultAnswer_ = yes;
    }
    std::vector<UiPrompt> Prompts() const {
        std::lock_guard lock(mutex_);
        return prompts_;
    }
    QStringList PromptTexts() const {
        QStringList texts;
        for (const UiPrompt& p : Prompts()) texts << p.text;
        return texts;
    }
    std::vector<QUrl> Opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    void ClearRecords() {
        std::lock_guard lock(mutex_);
        prompts_.clear();
        opened_.clear();
    }

    CSettings settings;
    CountryDataFiles countryData;
    CRecordingSystemProxy* desktop = nullptr;
    // Answers the switcher's checks: every address passes unless named dead.
    std::shared_ptr<ScriptedSpeedCheck> speedCheck = std::make_shared<ScriptedSpeedCheck>();
    // As on a desktop without a browser: every page to open is refused.
    bool noProgramOpensPages = false;

private:
    TempDir home_;
    mutable std::mutex mutex_;
    std::vector<UiPrompt> prompts_;
    std::deque<bool> answers_;
    bool defaultAnswer_ = false;
    std::vector<QUrl> opened_;
};

// Acts on the next modal dialog once it is up, then lets the caller go on.
template <typename Dialog>
void OnNextDialog(std::function<void(Dialog*)> act, bool* seen) {
    *seen = false;
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, seen, poll] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            *seen = true;
            act(dialog);
        } else if (auto* other = QApplication::activeModalWidget()) {
            other->close();  // not the dialog expected: close it so the test goes on and fails
        } else {
            QTimer::singleShot(20, *poll);
        }
    };
    QTimer::singleShot(0, *poll);
}

// What "System Check" tells, its dialog closed with the default button;
// empty when no such dialog came up.
inline QString SystemCheckText(CMainFrame& frame) {
    bool seen = false;
    QString text;
    OnNextDialog<CSysWarningDlg>(
        [&text](CSysWarningDlg* d) {
            text = d->TextLabel()->text();
            d->accept();
        },
        &seen);
    frame.OnCommand(ID_SYSTEM_CHECK);
    return seen ? text : QString();
}
