// The list download through the window: the List menu and its states,
// Ctrl+D against the project's own list service, the finish dialog, the
// failure text, the emptying toggle and the automatic refresh cycle with
// proxy switching.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sys/time.h>

#include "support/ServeLists.h"
#include "common/CommandIds.h"
#include "download/ListDownload.h"
#include "download/ListReply.h"
#include "probes/TestRun.h"
#include "support/LabServer.h"
#include "support/TempDir.h"
#include "switching/ProxySwitcher.h"
#include "ui/UiTestEnv.h"
#include "ui/download/FinishDownloadDlg.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/LogPane.h"
#include "ui/frame/StatusPanel.h"
#include "ui/frame/UiFonts.h"
#include "ui/settings/SettingSwitcherDlg.h"
#include "ui/settings/VNTSettingDlg.h"

namespace {

QStringList MenuLabels(const QMenu* menu) {
    QStringList labels;
    // Separators appear as "-", so a whole menu compares as one list of strings.
    for (QAction* a : menu->actions()) labels << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return labels;
}

// Loopback proxies where nothing listens: a test run over them touches
// nothing outside the machine.
std::string LoopbackList(int first, int count, bool service) {
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "127.0.8." + std::to_string(i) + ":99" + (service ? "#1#US" : "") + "\r\n";
    return text;
}

CFinishDownloadDlg* OpenFinishDialog() {
    // Scans all top-level widgets and returns the first visible finish dialog, or nullptr when
    // none is showing.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<CFinishDownloadDlg*>(w);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

}  // namespace

// init writes a normal list and a premium list into a temporary folder, serves them through
// CListService on the lab server, and points the vendor site and proxy judge at that server. Tests
// change the settings before MakeFrame, because it writes them and the window reads them at start.
class DownloadWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<UiTestEnv> env;
    std::unique_ptr<TempDir> lists;
    std::unique_ptr<CListService> service;
    std::unique_ptr<LabServer> lab;
    std::unique_ptr<CMainFrame> frame;

    // The default period is 300000 ms, five minutes. The auto-refresh test passes 1500 ms so ticks
    // come quickly. The download pause is zero, so nothing waits between steps.
    void MakeFrame(int refreshPeriodMs = 300000) {
        env->WriteSettings();
        MainFrameOptions options = env->Options();
        options.autoRefreshPeriodMs = refreshPeriodMs;
        options.downloadPause = std::chrono::milliseconds(0);
        frame = env->ShowWindow(options);
        QVERIFY(frame);
    }
    QString Log() const { return frame->LogPane()->Text(); }
    // Sorted, so the comparisons do not depend on the order of the view.
    QStringList Addresses() const {
        QStringList out;
        for (const CProxyRecord* r : frame->List().view) out << QString::fromStdString(r->AddressText());
        out.sort();
        return out;
    }
    void WriteList(const char* name, const std::string& text) {
        // Replaced as an operator would, so the service sees a new file.
        const std::string fresh = lists->File(std::string(name) + ".new");
        QVERIFY(WriteWholeFile(fresh, text));
        // The rename must succeed (return 0); a failed rename would leave the old list being
        // served.
        QCOMPARE(std::rename(fresh.c_str(), lists->File(name).c_str()), 0);
    }

private slots:
    void init() {
        env = std::make_unique<UiTestEnv>();
        lists = std::make_unique<TempDir>("vantor-lists");
        WriteList("normal.txt", LoopbackList(1, 3, false));
        // Sets the normal list's access and modification times to 20000 whole days plus 3725
        // seconds after the epoch. 3725 s is 1 h 2 min 5 s, which the download test expects as
        // "updated at 1:02:05 GMT" in the log and "1:02 GMT" in the dialog.
        timeval times[2] = {{86400L * 20000 + 3725, 0}, {86400L * 20000 + 3725, 0}};
        QCOMPARE(::utimes(lists->File("normal.txt").c_str(), times), 0);
        WriteList("premium.txt", LoopbackList(11, 3, true));
        service = std::make_unique<CListService>(lists->Path());
        lab = std::make_unique<LabServer>();
        // Puts the list service's pages on the lab server before it starts, so the first request
        // already finds them.
        ServeLists(*lab, *service);
        QVERIFY(lab->Start());
        env->settings.VendorSite = lab->HostPort();
        env->settings.ProxyJudge = lab->Url("/azenv.php");
        env->settings.AskAutoEmpty = 0;
    }
    // Destroyed in reverse order of creation: the window first, then the server, the service and
    // the list folder.
    void cleanup() {
        frame.reset();
        lab.reset();
        service.reset();
        lists.reset();
        env.reset();
    }

    void listMenuAndCommandStates() {
        // Emptying is on before the window starts, so its toggle begins checked.
        env->settings.AutoEmpty = 1;
        MakeFrame();
        QMenu* list = nullptr;
        for (QAction* a : frame->menuBar()->actions())
            if (a->text() == QStringLiteral("&List")) list = a->menu();
        QVERIFY(list);
        QCOMPARE(MenuLabels(list), QStringList({"Download normal list", "Download premium list", "-",
                                                "Auto fresh list and switching", "Empty list before download"}));
        QMenu* premium = list->actions().at(1)->menu();
        QVERIFY(premium);
        QCOMPARE(MenuLabels(premium), QStringList({"All premium proxies", "Https proxies"}));

        CCommandTable* c = frame->Commands();
        const int idleOnly[] = {ID_DOWNLOAD_LIST, ID_DOWNLOAD_NORMAL, ID_DOWNLOAD_PREMIUM, ID_DOWNLOAD_HTTPS,
                                ID_DOWNLOAD_GOOGLE};
        // The download commands work only when idle. Both toggles stay enabled in every busy
        // state. Auto switching is enabled only when idle.
        for (int busy : {kBusyIdle, kBusyTesting, kBusyStopping, kBusyAutoRefresh}) {
            frame->Busy() = busy;
            frame->UpdateCommandStates();
            for (int id : idleOnly) QCOMPARE(c->Main(id)->isEnabled(), busy == kBusyIdle);
            QVERIFY(c->Main(ID_AUTO_FRESH)->isEnabled());
            QVERIFY(c->Main(ID_EMPTY_BEFORE_DOWNLOAD)->isEnabled());
            QCOMPARE(c->Main(ID_AUTO_SWITCHING)->isEnabled(), busy == kBusyIdle);
        }
        frame->Busy() = kBusyIdle;
        frame->UpdateCommandStates();
        QVERIFY(c->Main(ID_EMPTY_BEFORE_DOWNLOAD)->isChecked());
        QVERIFY(!c->Main(ID_AUTO_FRESH)->isChecked());

        // Turning emptying off and on again, with the questions.
        frame->OnCommand(ID_EMPTY_BEFORE_DOWNLOAD);
        // Turning emptying off asks nothing and takes effect at once; both prompts listed later
        // come from turning it on.
        QCOMPARE(frame->Settings().AutoEmpty, 0);
        QVERIFY(!c->Main(ID_EMPTY_BEFORE_DOWNLOAD)->isChecked());
        env->QueueAnswer(false);
        // The No refuses turning it on, and the setting stays 0.
        frame->OnCommand(ID_EMPTY_BEFORE_DOWNLOAD);
        QCOMPARE(frame->Settings().AutoEmpty, 0);
        env->QueueAnswer(true);
        frame->OnCommand(ID_EMPTY_BEFORE_DOWNLOAD);
        QCOMPARE(frame->Settings().AutoEmpty, 1);
        // Reads the settings file back, so the accepted choice must also have been saved.
        QCOMPARE(LoadSettings(env->DataFolderPath() + "VNT_Setting.ini", OsVersionCode(), ProgramFolder()).AutoEmpty, 1);
        QCOMPARE(env->PromptTexts(),
                 QStringList({"It will delete all the old proxies before downloading new list.\r\nDo you want to "
                              "enable this option?",
                              "It will delete all the old proxies before downloading new list.\r\nDo you want to "
                              "enable this option?"}));
        // Only the accepted changes are logged; the refused one adds no line.
        QVERIFY(Log().endsWith("Disable empty the list before downloading new list.\r\n"
                               "Enable empty the list before downloading new list.\r\n"));
    }

    void ctrlDFillsTheListAndTheFinishDialogOffersATest() {
        MakeFrame();
        bool dialogSeen = false;
        QImage painted;
        FinishDialogText shown;
        QString title;
        QString logAtDialog;
        // The dialog is modal: it is looked at and answered from a timer.
        QTimer poll;
        // Polls every 50 ms because the finish dialog's own loop blocks the keystroke's handling.
        // Everything is read while the dialog is open, and then Yes is clicked.
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, this, [&] {
            CFinishDownloadDlg* dialog = OpenFinishDialog();
            if (!dialog) return;
            poll.stop();
            dialogSeen = true;
            title = dialog->windowTitle();
            logAtDialog = Log();
            shown = dialog->Text();
            painted = dialog->grab().toImage();
            QTest::mouseClick(dialog->YesButton(), Qt::LeftButton);
        });
        poll.start();
        QTest::keyClick(frame.get(), Qt::Key_D, Qt::ControlModifier);
        // Right after Ctrl+D, the download runs under the stopping busy state.
        QCOMPARE(frame->Busy().load(), int(kBusyStopping));
        QTRY_VERIFY_WITH_TIMEOUT(dialogSeen, 30000);
        QCOMPARE(title, QStringLiteral("Download Proxy"));
        QCOMPARE(QString::fromStdString(shown.got), QStringLiteral("Get 3 proxy from Tessan successfully."));
        QCOMPARE(QString::fromStdString(shown.updated), QStringLiteral("The proxy list is updated at 1:02 GMT."));
        QCOMPARE(QString::fromStdString(shown.question), QStringLiteral("Would you like to test the proxy list now?"));
        // Samples are taken at logical points scaled by the device pixel ratio, so they hit the
        // same places on any screen.
        const qreal dpr = painted.devicePixelRatio();
        auto at = [&](int x, int y) { return QColor(painted.pixel(int(x * dpr), int(y * dpr))); };
        QCOMPARE(at(2, 2), QColor(237, 255, 218));
        QCOMPARE(at(2, 80), QColor(238, 238, 238));
        QCOMPARE(at(2, 100), QColor(187, 187, 187));
        QCOMPARE(at(2, 30), QColor(187, 187, 187));
        QCOMPARE(at(2, 150), QColor(255, 255, 238));
        QCOMPARE(Addresses(), QStringList({"127.0.8.1:99", "127.0.8.2:99", "127.0.8.3:99"}));
        QVERIFY(logAtDialog.contains("Download proxy list (updated at 1:02:05 GMT)...\r\n"));
        QVERIFY(logAtDialog.contains("Get 3 proxy from Kelmar successfully.\r\n"));
        // The download remembers how many proxies it brought: the three of the normal list.
        QCOMPARE(frame->Download()->LastDownloadCount(), 3);
        // Yes started Test All over the new list.
        QTRY_VERIFY_WITH_TIMEOUT(Log().contains("Proxies to be tested: 3"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(frame->Busy().load(), int(kBusyIdle), 60000);
        // The client keeps its identifier for the next request.
        const std::string id = frame->Settings().ClientId;
        QCOMPARE(id.size(), size_t(32));
        QVERIFY(lab->Requests().size() >= 1u);
        bool sentId = false;
        // The identifier must appear between "&id=" and a following "&" in at least one request
        // target, so it was sent as a middle query parameter.
        for (const LabRequest& r : lab->Requests()) sentId = sentId || r.target.find("&id=" + id + "&") != std::string::npos;
        QVERIFY(sentId);
    }

    void finishDialogFitsItsLines() {
        // A count of millions, or a font wider than the one the layout was
        // drawn for, widens the dialog instead of cutting its lines.
        for (const char* count : {"3", "1000000"}) {
            // With "3" and with "1000000", every line plus 20 pixels of margin must fit inside the
            // dialog's width. The width may grow beyond 232, while the height stays 156.
            const FinishDialogText text = FinishDialogTexts(count, "7:38 GMT");
            CFinishDownloadDlg dialog(text);
            QVERIFY(dialog.width() >= 232);
            QCOMPARE(dialog.height(), 156);
            const QFontMetrics body(UiFont(UiFontKind::PanelValue));
            for (const std::string& line : {text.got, text.updated, text.question})
                QVERIFY2(body.horizontalAdvance(QString::fromStdString(line)) + 20 <= dialog.width(), line.c_str());
            // The buttons stay centred (to a pixel, for an odd width).
            QVERIFY(qAbs(dialog.YesButton()->geometry().right() + dialog.NoButton()->geometry().left() -
                         (dialog.width() - 1)) <= 1);
            QVERIFY(dialog.NoButton()->geometry().right() < dialog.width());
        }
    }

    void failureIsShownAndTheListStays() {
        // The vendor site is aimed at a port on the lab address that refuses connections, so the
        // download fails at once.
        RefusingPort refusing(LabServer::kDefaultAddress);
        env->settings.VendorSite = std::string(LabServer::kDefaultAddress) + ":" + std::to_string(refusing.Port());
        MakeFrame();
        frame->LoadListFrom(QString());  // nothing
        // The failure prompt is the program's own download-failed text. Afterwards the window is
        // idle and the emptied list stays empty.
        frame->OnCommand(ID_DOWNLOAD_PREMIUM);
        QTRY_VERIFY_WITH_TIMEOUT(!frame->Download()->Running(), 30000);
        QTRY_COMPARE(env->PromptTexts(), QStringList({QString::fromStdString(DownloadFailedText())}));
        QCOMPARE(frame->Busy().load(), int(kBusyIdle));
        QVERIFY(frame->List().view.empty());
        // Asking for premium proxies records download type 2, even though the download failed.
        QCOMPARE(frame->Settings().DownloadType, 2);
    }

    void automaticRefreshReplacesTheListAndSwitchesThroughIt() {
        env->settings.SwitchInterval = 3600;  // one switch per cycle at most
        MakeFrame(1500);
        env->QueueAnswer(true);
        frame->OnCommand(ID_AUTO_FRESH);
        QVERIFY(frame->AutoFreshFlag());
        // Timer 4 is the refresh timer, running at the period passed to MakeFrame.
        QVERIFY(frame->Timer(4).isActive());
        QCOMPARE(frame->Timer(4).interval(), 1500);
        QCOMPARE(frame->Settings().AutoEmpty, 1);
        QCOMPARE(frame->ListType(), int(kListPremium));  // the refresh asks for premium proxies
        QVERIFY(Log().contains("[Auto] Update list every 5 minutes for auto switching.\r\n"));

        // The first tick downloads the premium list, and the switcher then works through those
        // three proxies.
        QTRY_COMPARE_WITH_TIMEOUT(Addresses(), QStringList({"127.0.8.11:99", "127.0.8.12:99", "127.0.8.13:99"}), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(frame->Switcher()->AutoSwitching(), 10000);
        QCOMPARE(frame->Switcher()->SwitchList().size(), size_t(3));
        QTRY_COMPARE_WITH_TIMEOUT(frame->Busy().load(), int(kBusyAutoRefresh), 10000);
        QCOMPARE(ComposeStatusLine(frame->CurrentFigures()).left,
                 QStringLiteral("Auto updating the proxy list and auto switching..."));
        QVERIFY(frame->Commands()->Main(ID_TEST_STOP)->isEnabled());
        QVERIFY(frame->Commands()->Main(ID_AUTO_SWITCHING)->isChecked());

        // The next tick replaces the list with the service's new one.
        WriteList("premium.txt", LoopbackList(21, 2, true));
        // Rewriting premium.txt makes the next tick bring two proxies. Because emptying is on,
        // they replace the three rather than join them.
        QTRY_COMPARE_WITH_TIMEOUT(Addresses(), QStringList({"127.0.8.21:99", "127.0.8.22:99"}), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(frame->Switcher()->SwitchList().size(), size_t(2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(frame->Switcher()->AutoSwitching(), 10000);
        QVERIFY(env->PromptTexts().size() == 1);  // nothing but the toggle's question

        // Turning "Empty list before download" off asks first; No keeps the cycle.
        env->QueueAnswer(false);
        // With auto refresh running, turning emptying off asks first; a No keeps both the setting
        // and the cycle. Compare the list-menu test, where turning it off while idle asked
        // nothing.
        frame->OnCommand(ID_EMPTY_BEFORE_DOWNLOAD);
        QVERIFY(frame->AutoFreshFlag());
        QCOMPARE(frame->Settings().AutoEmpty, 1);

        // Turning auto refresh off stops the timer and the switcher at once and logs the stop. The
        // busy state reaches idle later.
        frame->OnCommand(ID_AUTO_FRESH);
        QVERIFY(!frame->AutoFreshFlag());
        QVERIFY(!frame->Timer(4).isActive());
        QVERIFY(!frame->Switcher()->AutoSwitching());
        QVERIFY(Log().contains("[Auto] Stop auto updating the list and switching.\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(frame->Busy().load(), int(kBusyIdle), 30000);
    }

    void automaticRefreshWantsAnInterval() {
        env->settings.SwitchInterval = 0;
        MakeFrame();
        // A Yes is queued for any question the command raises before the interval is checked.
        env->QueueAnswer(true);
        // The settings sheet opens on its Switch page and is cancelled.
        bool sheetSeen = false;
        QTimer poll;
        poll.setInterval(20);
        // The settings sheet is modal and opens inside OnCommand; the poll finds it, records
        // whether the Switch page is visible, and rejects it.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* sheet = qobject_cast<CVNTSettingDlg*>(QApplication::activeModalWidget());
            if (!sheet) return;
            poll.stop();
            sheetSeen = sheet->SwitcherPage()->isVisible();
            sheet->reject();
        });
        poll.start();
        frame->OnCommand(ID_AUTO_FRESH);
        QVERIFY(sheetSeen);
        QCOMPARE(env->PromptTexts().last(), QStringLiteral("Please set the auto switching interval."));
        // After the cancel, nothing has started: no flag, no timer, no download, idle state.
        QVERIFY(!frame->AutoFreshFlag());
        QVERIFY(!frame->Timer(4).isActive());
        QCOMPARE(frame->Busy().load(), int(kBusyIdle));
        QVERIFY(!frame->Download()->Running());
    }

    void closingDuringADownloadEndsIt() {
        // A kSilent listener on the lab address, port 0, gets the port it is given. The vendor
        // site points at it, so the download waits on a peer that never answers.
        const int silent = lab->AddListener(LabServer::kDefaultAddress, 0, LabServer::Behaviour::kSilent);
        env->settings.VendorSite = std::string(LabServer::kDefaultAddress) + ":" + std::to_string(silent);
        MakeFrame();
        frame->OnCommand(ID_DOWNLOAD_LIST);
        QVERIFY(frame->Download()->Running());
        // The 200 ms wait lets the request get under way before the session ends.
        QTest::qWait(200);
        QElapsedTimer clock;
        clock.start();
        frame->EndSession();
        // EndSession must return well within ten seconds and leave no download running.
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(!frame->Download()->Running());
    }
};

QTEST_MAIN(DownloadWindowTest)
#include "test_download.moc"
