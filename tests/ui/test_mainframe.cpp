// The main window: creation, commands and their states, log pane, message
// boxes from other threads, timers, close and the single-instance lock.

#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/CommandIds.h"
#include "model/ListModel.h"
#include "probes/TestRun.h"
#include "support/LabServer.h"
#include "support/TempDir.h"
#include "switching/ProxySwitcher.h"
#include "ui/UiTestEnv.h"
#include "ui/download/VersionCheck.h"
#include "ui/filter/FilterBar.h"
#include "ui/frame/BusyAnimation.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/FrameClient.h"
#include "ui/frame/LogPane.h"
#include "ui/frame/VNTApp.h"
#include "ui/help/HelpWindow.h"
#include "ui/list/QuickList.h"
#include "ui/tray/SystemTray.h"

namespace {

// Gives the labels of a menu's actions in order, with separators as "-", so a whole menu can be
// compared in one go.
QStringList MenuLabels(const QMenu* menu) {
    QStringList labels;
    for (QAction* a : menu->actions()) labels << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return labels;
}

// Finds a menu-bar menu by its exact title, mnemonic ampersand included, and returns null when no
// title matches.
QMenu* TopMenu(CMainFrame& frame, const QString& title) {
    for (QAction* a : frame.menuBar()->actions()) {
        if (a->text() == title) return a->menu();
    }
    return nullptr;
}

}  // namespace

// Same lifecycle as the list-view tests, without a file folder: init makes a fresh environment and
// cleanup destroys the window before the environment.
class MainFrameTest : public QObject {
    Q_OBJECT

private:
    // Records prompts and gives out queued answers; several tests also edit and write its settings
    // before the window is built.
    std::unique_ptr<UiTestEnv> env;
    // Null until MakeFrame, or until a test builds the window directly with its own options.
    std::unique_ptr<CMainFrame> frame;

    void MakeFrame() {
        frame = env->ShowWindow();
        QVERIFY(frame);
    }

private slots:
    // A new environment for every slot, so queued answers and settings never carry over.
    void init() { env = std::make_unique<UiTestEnv>(); }
    // The window goes first because the environment made it.
    void cleanup() {
        frame.reset();
        env.reset();
    }

    // The log is compared with QTRY because its hot-key line is only added once the hot key's
    // route is known.
    void startsWithTitleLogAndGeometry() {
        MakeFrame();
        QCOMPARE(frame->windowTitle(), QStringLiteral("Vantor 1.29"));
        // The hot key's route, told once it is known: offscreen and without
        // a session bus there is no global one.
        QTRY_COMPARE(frame->LogPane()->Text(),
                     QStringLiteral("Thanks for using Vantor, a Kelmar product.\r\n"
                                    "Switching hot key: no global hot key on this desktop: use the tray menu\r\n"));
        QCOMPARE(frame->size(), QSize(1050, 650));
        // No narrower than leaves the log readable beside the status panel.
        QCOMPARE(frame->minimumSize(), QSize(frame->Client()->MinimumReadableWidth(), 400));
        QVERIFY(frame->minimumWidth() > 400);
        QCOMPARE(frame->FilterBar()->Text(), QStringLiteral("Filters: Show all the country"));
        const QPalette p = frame->LogPane()->palette();
        QCOMPARE(p.color(QPalette::Base), QColor(100, 100, 100));
        QCOMPARE(p.color(QPalette::Text), QColor(Qt::white));
        const QFontMetricsF logMetrics(frame->LogPane()->font());
        // The log font's ascent plus descent must be within one pixel of 14.
        QVERIFY(qAbs(logMetrics.ascent() + logMetrics.descent() - 14) <= 1.0);
        QCOMPARE(frame->LogPane()->font().weight(), QFont::Medium);
        // Layout by the fixed offsets of the client area.
        const int cx = frame->Client()->width();
        const int cy = frame->Client()->height();
        // The list starts at y 76 and ends 105 pixels above the client's bottom (76 + cy - 181 =
        // cy - 105), 4 pixels in from each side. The log starts at x 338, four pixels right of the
        // status panel's edge at 334, and ends at cx - 5. The busy animation sits inside the
        // panel.
        QCOMPARE(frame->ListView()->geometry(), QRect(4, 76, cx - 8, cy - 181));
        QCOMPARE(frame->LogPane()->geometry(), QRect(338, cy - 96, cx - 343, 92));
        QCOMPARE(frame->BusyAnimation()->geometry(), QRect(12, cy - 47, 20, 16));
        QVERIFY(!frame->BusyAnimation()->isVisible());
        // Timer 3 fires once right after creation and is not repeated.
        QVERIFY(frame->Timer(3).isSingleShot());
        // QTRY waits until the single run of timer 3 has fired.
        QTRY_VERIFY(!frame->Timer(3).isActive());
    }

    // Checks the File menu, the context menu, and the toolbar's tooltips and command ids in order,
    // with separators skipped. The ids are compared as plain integers rather than through the
    // named constants.
    void menusToolbarAndContextMenuCarryTheCommandIds() {
        MakeFrame();
        QCOMPARE(MenuLabels(TopMenu(*frame, "&File")),
                 QStringList({"&Download List", "System &Check", "Update country data", "&Load List", "-", "&Export All",
                              "Export &Selected",
                              "-", "&Hide to Tray", "E&xit VNT"}));
        QCOMPARE(MenuLabels(frame->ContextMenu()),
                 QStringList({"Set as current active proxy", "Enable for auto switching", "-", "Use direct connection",
                              "Use automatic switching", "Show my IP address", "-", "Verify selected proxies",
                              "Verify all the proxies", "Retry the timout proxies", "-", "Delete selected proxies",
                              "Delete duplicate proxies", "Delete timeout proxies", "-", "Copy them to the clipboard",
                              "Paste from the clipboard", "-", "Export the select proxies"}));
        QStringList tips;
        QList<int> ids;
        for (QAction* a : frame->ToolBar()->actions()) {
            if (a->isSeparator()) continue;
            tips << a->toolTip();
            ids << a->data().toInt();
        }
        QCOMPARE(tips, QStringList({"Load proxy list", "Download proxy list", "Save the whole list",
                                    "Test the selected proxies", "Stop testing", "Add a proxy",
                                    "Delete the selected proxies", "Connect/disconnect to this proxy", "Settings",
                                    "About VNT", "Exit VNT"}));
        QCOMPARE(ids, QList<int>({32774, 32822, 32775, 32785, 32782, 32797, 32786, 32795, 32803, 57664, 57665}));
        QCOMPARE(frame->ToolBar()->iconSize(), QSize(32, 32));
        // Accelerators sit on the menu-bar actions.
        struct Key {
            int id;
            QKeySequence key;
        };
        const Key keys[] = {{ID_LOAD_LIST, QKeySequence("Ctrl+O")}, {ID_DOWNLOAD_LIST, QKeySequence("Ctrl+D")},
                            {ID_EXPORT_ALL, QKeySequence("Ctrl+S")}, {ID_SELECT_ALL, QKeySequence("Ctrl+A")},
                            {ID_COPY, QKeySequence("Ctrl+C")},       {ID_PASTE, QKeySequence("Ctrl+V")},
                            {ID_ADD, QKeySequence("Ins")},            {ID_DELETE, QKeySequence("Del")},
                            {ID_FILTER, QKeySequence("Ctrl+F")},     {ID_SHOW_MY_IP, QKeySequence("Ctrl+I")}};
        // A command passes when any of its actions carries the key, because one command can own
        // several actions, such as its menu, toolbar and context-menu entries.
        for (const Key& k : keys) {
            bool found = false;
            for (QAction* a : frame->Commands()->All(k.id)) found = found || a->shortcut() == k.key;
            QVERIFY2(found, qPrintable(QString::number(k.id)));
        }
    }

    void commandStatesFollowTheBusyState() {
        MakeFrame();
        CCommandTable* c = frame->Commands();
        auto enabled = [&](int id) { return c->Main(id)->isEnabled(); };
        // Paste is only enabled while the clipboard holds text, so some is placed there before the
        // states are computed.
        QApplication::clipboard()->setText("1.2.3.4:80");
        frame->UpdateCommandStates();
        QVERIFY(enabled(ID_LOAD_LIST));
        QVERIFY(enabled(ID_TEST_ALL));
        QVERIFY(enabled(ID_ADD));
        QVERIFY(enabled(ID_PASTE));
        QVERIFY(!enabled(ID_TEST_STOP));
        QVERIFY(enabled(ID_SELECT_ALL));
        // While testing, the commands that change or test the list are disabled, Stop becomes
        // enabled, and Select All stays enabled.
        frame->Busy() = kBusyTesting;
        frame->UpdateCommandStates();
        for (int id : {ID_LOAD_LIST, ID_TEST_ALL, ID_TEST_SELECTED, ID_RETRY_TIMEOUTS, ID_ADD, ID_DELETE,
                       ID_DELETE_DUPLICATES, ID_DELETE_TIMEOUTS, ID_DELETE_DANGEROUS, ID_PASTE})
            QVERIFY2(!enabled(id), qPrintable(QString::number(id)));
        QVERIFY(enabled(ID_TEST_STOP));
        QVERIFY(enabled(ID_SELECT_ALL));
        // Every action of a command follows, the context menu's included.
        for (QAction* a : c->All(ID_DELETE)) QVERIFY(!a->isEnabled());
        // Stop is disabled while already stopping and enabled again during auto refresh.
        frame->Busy() = kBusyStopping;
        frame->UpdateCommandStates();
        QVERIFY(!enabled(ID_TEST_STOP));
        frame->Busy() = kBusyAutoRefresh;
        frame->UpdateCommandStates();
        QVERIFY(enabled(ID_TEST_STOP));
        frame->Busy() = kBusyIdle;
        // With the clipboard empty, Paste turns off while download and export stay on.
        QApplication::clipboard()->clear();
        frame->UpdateCommandStates();
        QVERIFY(!enabled(ID_PASTE));
        QVERIFY(enabled(ID_DOWNLOAD_LIST));
        QVERIFY(enabled(ID_EXPORT_ALL));
        frame->Busy() = kBusyIdle;
    }

    // Both the command path and the model's own Paste refuse while a test runs, each with the same
    // prompt, so the model checks the busy state itself and not only the command layer. The list
    // stays empty.
    void busyCommandsAreRefusedWithTheirMessage() {
        MakeFrame();
        frame->Busy() = kBusyTesting;
        frame->OnCommand(ID_ADD);
        frame->Model()->Paste("1.2.3.4:80");
        QCOMPARE(env->PromptTexts(), QStringList({"Can't operate the list while testing.",
                                                  "Can't operate the list while testing."}));
        QVERIFY(frame->List().master.empty());
        frame->Busy() = kBusyIdle;
    }

    // Fills the log to one character short of kResetLength. The next line takes it past the limit
    // but is kept, so the check runs before appending. The line after that finds the log full and
    // starts it again with "Reset log text." Text keeps the CRLF endings, while the widget's plain
    // text shows plain newlines.
    void logRestartsOnceFull() {
        MakeFrame();
        CLogPane* log = frame->LogPane();
        log->Append(QString(CLogPane::kResetLength - log->Text().size() - 1, QLatin1Char('x')));
        frame->Log("one more\r\n");
        QVERIFY(log->Text().size() >= CLogPane::kResetLength);
        QVERIFY(log->Text().endsWith("one more\r\n"));
        frame->Log("next line\r\n");
        QCOMPARE(log->Text(), QStringLiteral("Reset log text.\r\nnext line\r\n"));
        QCOMPARE(log->toPlainText(), QStringLiteral("Reset log text.\nnext line\n"));
        // ClearLog empties the text without adding the reset line.
        frame->ClearLog();
        QCOMPARE(log->Text(), QString());
    }

    // Fifty lines are logged from another thread before that thread joins. QTRY is still needed
    // because the lines reach the pane through the window thread's event loop; they must arrive
    // complete and in order.
    void logFromAnotherThreadArrivesInOrder() {
        MakeFrame();
        std::thread worker([this] {
            for (int i = 0; i < 50; ++i) frame->Log("line " + std::to_string(i) + "\r\n");
        });
        worker.join();
        QTRY_VERIFY(frame->LogPane()->Text().endsWith("line 49\r\n"));
        QVERIFY(frame->LogPane()->Text().indexOf("line 10\r\n") < frame->LogPane()->Text().indexOf("line 11\r\n"));
    }

    // The worker shows a message and asks two questions. It blocks on each until the window thread
    // has shown it, and takes the queued answers in order: true, then false. QTRY keeps the window
    // thread's event loop running while the worker waits.
    void messageBoxesAskedByAWorkerAreShownByTheWindowThread() {
        MakeFrame();
        env->QueueAnswer(true);
        env->QueueAnswer(false);
        // first and second are plain bools; join makes the worker's writes visible before they are
        // read.
        std::atomic<int> state{0};
        bool first = false;
        bool second = true;
        std::thread worker([&] {
            frame->Message("From a worker.");
            first = frame->Ask("First question?");
            second = frame->Ask("Second question?");
            state = 1;
        });
        QTRY_COMPARE(state.load(), 1);
        worker.join();
        QVERIFY(first);
        QVERIFY(!second);
        const auto prompts = env->Prompts();
        QCOMPARE(prompts.size(), size_t(3));
        for (const UiPrompt& p : prompts) QVERIFY(p.onWindowThread);
        QVERIFY(!prompts[0].question);
        QVERIFY(prompts[1].question);
        QCOMPARE(prompts[2].text, QStringLiteral("Second question?"));
    }

    void aWorkerWaitingForAnAnswerIsReleasedWhenTheWindowCloses() {
        MakeFrame();
        std::atomic<int> answered{-1};
        // The question is queued but the window thread never gets to it: the
        // window is destroyed first and the asking thread must not hang.
        std::thread worker([&] { answered = frame->Ask("Still there?") ? 1 : 0; });
        // Gives the worker time to queue its question before the window closes. answered starts at
        // -1, so a worker that never returned would show up; a released question answers false.
        QTest::qWait(50);
        frame->close();
        worker.join();
        QCOMPARE(answered.load(), 0);
    }

    void closingBeforeTheFirstEventLeavesNothingBehind() {
        // Timer 3 and the first status refresh are still pending here.
        frame = std::make_unique<CMainFrame>(env->Options());
        QVERIFY(frame->close());
        // Waits long enough for pending timers to fire if they were still alive; neither the
        // version check nor the switcher may appear afterwards.
        QTest::qWait(100);
        QVERIFY(frame->VersionCheck() == nullptr);
        QVERIFY(frame->Switcher() == nullptr);
        frame.reset();
    }

    void closingWhileBusyAsksFirst() {
        MakeFrame();
        frame->Busy() = kBusyTesting;
        env->QueueAnswer(false);
        // Closing during a test asks first; answering No keeps the window open. Once idle, close
        // succeeds with no question.
        QVERIFY(!frame->close());
        QVERIFY(frame->isVisible());
        QCOMPARE(env->PromptTexts(), QStringList({"I'm still checking the proxies. Do you really want to exit?"}));
        frame->Busy() = kBusyIdle;
        QVERIFY(frame->close());
    }

    // Load List offers the user's documents first, then the folder last read
    // from, also after a restart; never the program's folder.
    void loadListStartsInTheDocumentsThenInTheLastFolder() {
        // chooseListFile records the folder each request starts in and returns answer, where an
        // empty answer means cancelled. The sequence cancels, chooses mine.txt, and asks again,
        // then restarts the window and asks once more. That gives the documents folder twice, then
        // the list's folder twice, the last time from the new window.
        TempDir lists("vantor-lists");
        WriteWholeFile(lists.File("mine.txt"), "127.0.6.1:3128\r\n");
        QStringList asked;
        QString answer;
        MainFrameOptions options = env->Options();
        options.chooseListFile = [&](const QString& start) {
            asked << start;
            return answer;
        };
        // Every question about testing now is answered No by default, so the loads start no test.
        env->SetDefaultAnswer(false);  // no test now
        frame = env->ShowWindow(options);
        QVERIFY(frame);
        frame->OnCommand(ID_LOAD_LIST);  // cancelled
        answer = QString::fromStdString(lists.File("mine.txt"));
        frame->OnCommand(ID_LOAD_LIST);
        frame->OnCommand(ID_LOAD_LIST);
        frame.reset();
        frame = env->ShowWindow(options);
        answer.clear();
        frame->OnCommand(ID_LOAD_LIST);
        const QString documents = QString::fromStdString(DocumentsFolder());
        const QString folder = QString::fromStdString(lists.Path());
        QCOMPARE(asked, QStringList({documents, documents, folder, folder}));
        QVERIFY(!asked.contains(QString::fromStdString(ProgramFolder())));
    }

    // Every save fails while list.dat is taken by a folder: the log says so
    // once, and closing asks before the results are lost; the user mends
    // the folder, answers Yes, and the list is saved.
    void aFailedSaveIsToldAndCanBeTriedAgainAtExit() {
        MainFrameOptions options = env->Options();
        const std::string taken = env->DataFolderPath() + "list.dat";
        auto answer = options.prompt;
        // Wraps the environment's prompt. When the save-failed question appears it removes the
        // directory standing in for list.dat, so the save tried at close can succeed; it then
        // gives the answer the environment would have given.
        options.prompt = [answer, taken](const QString& text, bool question) {
            if (text.startsWith("Could not save the proxy list")) ::rmdir(taken.c_str());
            return answer(text, question);
        };
        frame = std::make_unique<CMainFrame>(options);
        // The queued No declines testing after the paste.
        env->QueueAnswer(false);
        frame->Model()->Paste("10.0.0.1:80 10.0.0.2:81");
        // A directory named list.dat makes every save fail until the prompt wrapper removes it.
        QCOMPARE(::mkdir(taken.c_str(), 0700), 0);
        frame->SaveListFile();
        frame->SaveListFile();
        const QString line = QString::fromStdString("Could not save the proxy list in " + env->DataFolderPath() +
                                                    ". The list stays in memory; every later save tries again.\r\n");
        QCOMPARE(frame->LogPane()->Text().count(line), 1);
        QCOMPARE(frame->List().view.size(), size_t(2));
        // Clears the recorded prompts so the question at close is the only one counted.
        env->ClearRecords();
        env->QueueAnswer(true);
        QVERIFY(frame->close());
        const QStringList asked = env->PromptTexts();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].contains(QString::fromStdString(env->DataFolderPath())));
        frame.reset();
        env->ClearRecords();
        MakeFrame();
        // The reopened window loads the two records that were saved at close.
        QCOMPARE(frame->List().view.size(), size_t(2));
    }

    // The address the IP-echo service reports when the country database
    // opens is the one the judge analysis of the next run reads.
    void theOwnAddressHasOneOwner() {
        // The own address is first set to an unrelated value, so the test can see it replaced.
        // Opening the country database must fetch it from the echo server once and store the
        // answer on the test run.
        LabServer echo("127.0.0.62");
        QVERIFY(echo.Start());
        env->settings.IpEchoUrl = echo.Url("/ip");
        env->WriteSettings();
        MakeFrame();
        frame->TestRun()->SetOwnAddress("198.51.100.7");
        QVERIFY(frame->OpenCountryDatabase());
        QVERIFY2(frame->TestRun()->OwnAddress().rfind("127.0.0.", 0) == 0, frame->TestRun()->OwnAddress().c_str());
        QCOMPARE(echo.RequestCount("/ip"), 1);
    }

    void aPageNothingCanOpenIsToldInTheLog() {
        // With no program to open pages, Show My IP still records one open attempt and logs why it
        // failed, naming the URL.
        env->noProgramOpensPages = true;
        env->settings.IpEchoUrl = "http://127.0.0.9:9/ip";
        env->WriteSettings();
        MakeFrame();
        frame->Commands()->Main(ID_SHOW_MY_IP)->trigger();
        QCOMPARE(env->Opened().size(), size_t(1));
        QVERIFY2(frame->LogPane()->Text().contains(
                     QStringLiteral("Could not open http://127.0.0.9:9/ip: the desktop has no program for it.\r\n")),
                 qPrintable(frame->LogPane()->Text()));
    }

    // F1 and the Help command show the user's guide, not the developers'
    // README; with a list service set too, which has no help pages.
    void helpAndAboutGoThroughTheirCommands() {
        // F1 opens the built-in guide, which has the user's sections and none of the developers'
        // headings. The Help command shows it again without opening an outside page, and About
        // prompts with the program's name and version.
        MakeFrame();
        QTest::keyClick(frame.get(), Qt::Key_F1);
        QTRY_VERIFY(frame->HelpWindow() && frame->HelpWindow()->isVisible());
        const QString guide = frame->HelpWindow()->Text();
        QVERIFY(guide.contains(QStringLiteral("Where lists come from")));
        for (const char* developers : {"Fuzzing", "Where things live", "Debian packages"})
            QVERIFY2(!guide.contains(QLatin1String(developers)), developers);
        frame->HelpWindow()->hide();
        frame->Commands()->Main(ID_HELP)->trigger();
        QTRY_VERIFY(frame->HelpWindow()->isVisible());
        QVERIFY(env->Opened().empty());
        frame->Commands()->Main(ID_APP_ABOUT)->trigger();
        QVERIFY(env->PromptTexts().last().startsWith("Vantor 1.29"));
    }

    void withoutAListServiceNoPageOpensAndHelpIsLocal_data() {
        // The site is empty, a former default, or a local address.
        QTest::addColumn<QString>("vendorSite");
        QTest::newRow("shipped default") << QString();
        QTest::newRow("former placeholder") << QStringLiteral("www.vantor.example");
        QTest::newRow("a list service of one's own") << QStringLiteral("127.0.0.9:9");
    }
    // Whether or not a list service is set, help is local and leaving opens
    // no page.
    void withoutAListServiceNoPageOpensAndHelpIsLocal() {
        // Waits for the version check to finish so any prompt it makes is counted. Help opens at
        // its title, and a click on the empty list's guide scrolls to the list-sources section.
        // After closing, no page was opened and nothing was prompted.
        QFETCH(QString, vendorSite);
        env->settings.VendorSite = vendorSite.toStdString();
        env->WriteSettings();
        MakeFrame();
        QTRY_VERIFY(frame->VersionCheck() && frame->VersionCheck()->Finished());

        frame->Commands()->Main(ID_HELP)->trigger();
        QVERIFY(frame->HelpWindow() && frame->HelpWindow()->isVisible());
        QTRY_COMPARE(frame->HelpWindow()->SectionAtTop(), QStringLiteral("Vantor"));  // the help starts at its title
        frame->HelpWindow()->hide();

        // The link of the empty list leads to the help on where lists come from.
        QVERIFY(frame->List().view.empty());
        QTest::mouseClick(frame->ListView()->viewport(), Qt::LeftButton, {}, CQuickList::GuideRect().center());
        QTRY_VERIFY(frame->HelpWindow()->isVisible());
        QTRY_COMPARE(frame->HelpWindow()->SectionAtTop(), QString::fromLatin1(kListSourcesSection));

        QVERIFY(frame->close());
        frame.reset();
        QCOMPARE(env->Opened().size(), size_t(0));
        QCOMPARE(env->PromptTexts(), QStringList());
    }

    // The offscreen desktop has no tray icon, so hiding to tray minimises the window instead.
    // Showing the main window from hidden brings it back visible and not minimised.
    void aDesktopWithoutTrayStillStartsAndMinimisesInstead() {
        MakeFrame();
        QVERIFY(!frame->Tray()->HasIcon());
        frame->Commands()->Main(ID_HIDE_TO_TRAY)->trigger();
        QTRY_VERIFY(frame->isMinimized());
        frame->Commands()->Main(ID_SHOW_MAIN_WINDOW)->trigger();
        QTRY_VERIFY(frame->isMinimized());  // shown or minimised: the command hides (here: minimises) it
        frame->showNormal();
        frame->hide();
        frame->Commands()->Main(ID_SHOW_MAIN_WINDOW)->trigger();
        QTRY_VERIFY(frame->isVisible() && !frame->isMinimized());
    }

    // Shift+F9 in the window: the check runs off the window thread, a proxy
    // that fails it is passed over and said so, and the tray's tooltip
    // names the proxy that was set.
    void theHotKeyPassesOverAProxyThatFailsItsCheck() {
        // The tray tooltip starts at direct connection. The first pasted address is marked dead
        // for the speed check, and both rows are selected before the hot key runs. The switch must
        // skip the dead one with a log line and set the second, and a direct connection puts the
        // tooltip back.
        MakeFrame();
        QCOMPARE(frame->Tray()->ToolTip(), QStringLiteral("Vantor: Direct connection"));
        env->speedCheck->SetDead("10.0.8.1:8080");
        env->QueueAnswer(false);
        frame->Model()->Paste("10.0.8.1:8080 10.0.8.2:8080");
        frame->ListView()->selectAll();
        env->QueueAnswer(false);
        frame->Switcher()->OnHotKey();
        QTRY_COMPARE(frame->Tray()->ToolTip(), QStringLiteral("Vantor: 10.0.8.2:8080"));
        QCOMPARE(env->desktop->Current(), std::string("proxy 10.0.8.2:8080"));
        QVERIFY(frame->LogPane()->Text().contains(
            QStringLiteral("10.0.8.1:8080 did not pass its check and is marked as not working.\r\n")));
        frame->OnCommand(ID_DIRECT_CONNECTION);
        QTRY_COMPARE(frame->Tray()->ToolTip(), QStringLiteral("Vantor: Direct connection"));
    }

    void statusRefreshShowsTheBusyAnimationOnlyWhileTesting() {
        MakeFrame();
        // Timer 2 is a single 100 ms run for the status refresh; timer 1 repeats every second,
        // timer 5 every 100 ms and timer 4 every 300000 ms. While testing, the busy animation is
        // shown and running and the figures report state 1; once idle, the animation is hidden.
        QVERIFY(frame->Timer(2).isSingleShot());
        QCOMPARE(frame->Timer(2).interval(), 100);
        QCOMPARE(frame->Timer(1).interval(), 1000);
        QCOMPARE(frame->Timer(5).interval(), 100);
        QCOMPARE(frame->Timer(4).interval(), 300000);
        frame->Busy() = kBusyTesting;
        frame->ScheduleStatusRefresh();
        QTRY_VERIFY(frame->BusyAnimation()->isVisible());
        QVERIFY(frame->BusyAnimation()->IsRunning());
        QCOMPARE(frame->CurrentFigures().busyState, 1);
        frame->Busy() = kBusyIdle;
        frame->ScheduleStatusRefresh();
        QTRY_VERIFY(!frame->BusyAnimation()->isVisible());
    }

    void versionPageOffersOnlyAnotherVersion_data() {
        // A page equal to the running version's text is not offered, while the same text followed
        // by a newline is. A one-character page, an HTML error page and an empty page are never
        // offered.
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("offered");
        QTest::newRow("same version") << "1.29" << false;
        QTest::newRow("same with a line break") << "1.29\n" << true;
        QTest::newRow("newer") << "1.30" << true;
        QTest::newRow("one character") << "2" << false;
        QTest::newRow("error page") << "<html>Not Found</html>" << false;
        QTest::newRow("nothing") << "" << false;
    }
    void versionPageOffersOnlyAnotherVersion() {
        QFETCH(QString, page);
        QFETCH(bool, offered);
        QCOMPARE(CVersionCheck::OffersNewVersion(page.toStdString()), offered);
    }

    void newVersionIsOfferedOnceAfterStart() {
        // Serves a newer version's text and answers Yes in advance. Exactly one prompt appears,
        // shown on the window thread; the site's root is opened once; and the version page is
        // requested once.
        LabServer lab;
        QVERIFY(lab.Start());
        lab.SetPage("/vnt_version.html", LabReply{200, "text/html", "1.30", false});
        env->settings.VendorSite = lab.HostPort();
        env->WriteSettings();
        env->QueueAnswer(true);
        MakeFrame();
        QTRY_VERIFY(frame->VersionCheck() && frame->VersionCheck()->Finished());
        QCOMPARE(env->PromptTexts(),
                 QStringList({"Vantor 1.30 is released.\r\nDo you want to download the new version now?"}));
        QVERIFY(env->Prompts()[0].onWindowThread);
        QTRY_COMPARE(env->Opened().size(), size_t(1));
        QCOMPARE(env->Opened()[0], QUrl(QString::fromStdString(lab.Url("/"))));
        QCOMPARE(lab.RequestCount("/vnt_version.html"), 1);
    }

    void secondInstanceIsTurnedAway() {
        // The first instance creates the lock file. The second is refused with a prompt and builds
        // no window. Once the first exits, a third starts.
        CVNTApp first(env->Options());
        QVERIFY(first.InitInstance());
        QVERIFY(QFile::exists(CVNTApp::InstanceLockPath()));
        CVNTApp second(env->Options());
        QVERIFY(!second.InitInstance());
        QVERIFY(second.Frame() == nullptr);
        QCOMPARE(env->PromptTexts().last(), QStringLiteral("Vantor is already running. Maybe it's in the system tray."));
        first.ExitInstance();
        CVNTApp third(env->Options());
        QVERIFY(third.InitInstance());
    }

    // A data folder that belongs to someone else is not used: the program
    // says so and does not start.
    void aDataFolderOfAnotherUserIsRefused() {
        // Only root can change a folder's owner, so other users skip this test. The folder is
        // handed to another user, startup must refuse it with a prompt naming the folder, and
        // after ownership is restored to the effective user and group, startup succeeds.
        if (geteuid() != 0) QSKIP("only root can hand the folder to another user");
        const std::string folder = env->DataFolderPath();
        QCOMPARE(::chown(folder.c_str(), 65534, 65534), 0);
        {
            CVNTApp app(env->Options());
            QVERIFY(!app.InitInstance());
            QVERIFY(app.Frame() == nullptr);
            QVERIFY(env->PromptTexts().last().startsWith(QString::fromStdString("The data folder " + folder + " belongs to another user")));
        }
        QCOMPARE(::chown(folder.c_str(), geteuid(), getegid()), 0);
        CVNTApp app(env->Options());
        QVERIFY(app.InitInstance());
    }
};

QTEST_MAIN(MainFrameTest)
#include "test_mainframe.moc"
