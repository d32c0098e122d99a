// A whole test run driven from the window: a list with real squid and
// tinyproxy proxies on loopback and dead ones beside them, the lab server as
// judge and speed page, Test All through its action, rows redrawn as results
// arrive, and the cells, counters and status line afterwards.

#include <QAction>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "common/CommandIds.h"
#include "model/ListModel.h"
#include "probes/TestRun.h"
#include "support/LabServer.h"
#include "support/ProxyFarm.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "ui/UiTestEnv.h"
#include "ui/frame/BusyAnimation.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/LogPane.h"
#include "ui/help/HelpWindow.h"
#include "ui/list/ListCells.h"
#include "ui/list/QuickList.h"

namespace {

// Scans the frame's current view order, which auto sort rearranges after a run, for the record
// whose ip matches and whose port equals the decimal text of the given number. Returns -1 when no
// row matches, so every caller checks for a non-negative result before reading cells.
int RowOf(CMainFrame& frame, const std::string& ip, int port) {
    const auto& view = frame.List().view;
    for (size_t i = 0; i < view.size(); ++i) {
        if (view[i]->ip == ip && view[i]->port == std::to_string(port)) return int(i);
    }
    return -1;
}

}  // namespace

// Each slot gets a fresh environment, lab server and temporary folder from init and drops them in
// cleanup, so settings, queued answers and lab request logs never carry over between slots.
class TestRunWindowTest : public QObject {
    Q_OBJECT

private:
    // Holds the settings each CMainFrame reads once WriteSettings has run, plus the queue of
    // answers given to the window's prompts and the record of the prompts shown.
    std::unique_ptr<UiTestEnv> env;
    // Loopback server that serves the judge, speed and TLS pages and logs every request it
    // receives.
    std::unique_ptr<LabServer> lab;
    // Scratch folder for list files handed to LoadListFrom.
    std::unique_ptr<TempDir> files;

    // Shows the window, pastes one proxy without testing it and starts Test
    // All with Yes queued for the run's network question (stop testing).
    void TestOneProxyAnsweringStop(CMainFrame& frame) {
        // QVERIFY inside this helper only returns from the helper, so callers check
        // QTest::currentTestFailed right after calling it.
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Answers are used in queue order: this No declines the test offered after the paste, and
        // the Yes after it answers the network question raised during the run.
        env->QueueAnswer(false);
        frame.Model()->Paste("10.9.9.9:8080");
        env->QueueAnswer(true);
        frame.Commands()->Main(ID_TEST_ALL)->trigger();
    }

private slots:
    // The judge and vendor site point at the lab so no outside host is contacted; Timeout 2 and
    // RetryTimes 0 let a refusing proxy fail within seconds; AutoSort 1 makes the frame sort the
    // list when a run ends.
    void init() {
        env = std::make_unique<UiTestEnv>();
        lab = std::make_unique<LabServer>();
        QVERIFY(lab->Start());
        files = std::make_unique<TempDir>("vantor-ui-run");
        env->settings.ProxyJudge = lab->Url("/azenv.php");
        env->settings.VendorSite = lab->HostPort();
        env->settings.MaxThread = 4;
        env->settings.Timeout = 2;
        env->settings.RetryTimes = 0;
        env->settings.AutoSort = 1;
        env->settings.CheckSystem = 1;
        env->settings.TestCountry = 0;
        // Must run before any CMainFrame is constructed, because the frame reads its settings
        // through env->Options().
        env->WriteSettings();
    }
    // Resets in the reverse order of init.
    void cleanup() {
        files.reset();
        lab.reset();
        env.reset();
    }

    void wholeRunThroughRealProxiesFillsTheRows() {
        if (!HaveProgram("/usr/sbin/squid") || !HaveProgram("/usr/bin/tinyproxy"))
            QSKIP("squid or tinyproxy is not installed");
        // The level codes map to the Level column as 1 Elite, 2 Anonymous and 3 Transparent, as
        // the check below spells out.
        struct Expected {
            ProxyKind kind;
            int level;
        };
        const std::vector<Expected> expected = {
            {ProxyKind::kSquid, 3}, {ProxyKind::kSquidHidden, 1}, {ProxyKind::kTinyproxy, 2}};
        std::vector<ProxyKind> kinds;
        // The farm starts its proxies in the order of kinds, so farm.At(i) lines up with
        // expected[i] in the loop below.
        for (const Expected& e : expected) kinds.push_back(e.kind);
        ProxyFarm farm(kinds, 120);
        QVERIFY2(farm.Start(), farm.Diagnostics().c_str());
        // A lab port that refuses connections; added as the fourth list entry, it is the dead
        // proxy.
        RefusingPort refusing(lab->Address());

        std::string text;
        // Entries are separated by CRLF, three farm proxies followed by the refusing port, so the
        // list holds four entries.
        for (size_t i = 0; i < farm.Size(); ++i) text += farm.At(i).HostPort() + "\r\n";
        text += lab->Address() + ":" + std::to_string(refusing.Port()) + "\r\n";
        const std::string listPath = files->File("proxies.txt");
        WriteWholeFile(listPath, text);

        CMainFrame frame(env->Options());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Counts dataChanged emissions on the view's model, which is how the rows redrawn during
        // the run are observed.
        QSignalSpy redraws(frame.ListView()->ProxyModel(), &QAbstractItemModel::dataChanged);

        // Loading asks to test; Yes starts Test All once the command returned.
        env->QueueAnswer(true);
        frame.LoadListFrom(QString::fromStdString(listPath));
        // The run starts only after the load command returns, so its busy state is polled instead
        // of read at once.
        QTRY_COMPARE_WITH_TIMEOUT(frame.Busy().load(), int(kBusyTesting), 5000);
        QTRY_VERIFY(frame.Commands()->Main(ID_TEST_STOP)->isEnabled());
        QTRY_VERIFY(!frame.Commands()->Main(ID_LOAD_LIST)->isEnabled());
        // Timer 1 runs only while testing; the checks below expect it to stop at idle together
        // with the busy animation.
        QVERIFY(frame.Timer(1).isActive());
        QTRY_VERIFY_WITH_TIMEOUT(frame.LogPane()->Text().contains("Finished testing the proxies at "), 60000);
        QTRY_COMPARE(frame.Busy().load(), int(kBusyIdle));
        QTRY_VERIFY(!frame.Timer(1).isActive());
        QTRY_VERIFY(!frame.BusyAnimation()->isVisible());
        // The figures come from init: four entries, MaxThread 4 and Timeout 2.
        QVERIFY(frame.LogPane()->Text().contains("Proxies to be tested: 4, Threads: 4, Timeout: 2s\r\n"));
        // Each worker's result redrew its own row.
        QVERIFY(redraws.size() >= 4);

        CProxyTableModel* m = frame.ListView()->ProxyModel();
        auto cell = [&](int row, int column, int role) { return m->data(m->index(row, column), role); };
        int anonymous = 0;
        for (size_t i = 0; i < farm.Size(); ++i) {
            const int row = RowOf(frame, farm.At(i).Address(), farm.At(i).Port());
            QVERIFY(row >= 0);
            QVERIFY(cell(row, 0, Qt::ToolTipRole).toString().endsWith(" - Good"));
            const QString level = cell(row, 3, Qt::DisplayRole).toString();
            const QString want = expected[i].level == 1 ? "Elite" : expected[i].level == 2 ? "Anonymous" : "Transparent";
            QVERIFY2(level == want, qPrintable(QString(ProxyKindName(expected[i].kind)) + ": " + level));
            // Counts Elite and Anonymous proxies; with the expected table above this totals 2.
            anonymous += expected[i].level < 3;
            const QColor levelColor = cell(row, 3, Qt::ForegroundRole).value<QColor>();
            // The Level colour follows the level: Elite uses kGoodText, Anonymous kMiddleText and
            // Transparent the plain kRowText.
            QCOMPARE(levelColor, expected[i].level == 1 ? kGoodText : expected[i].level == 2 ? kMiddleText : kRowText);
            // On loopback a proxy may answer within the same millisecond:
            // latency 0 shows no speed class, anything above is "fast".
            const CProxyRecord* record = frame.List().view[size_t(row)];
            QVERIFY(record->latency >= 0);
            QCOMPARE(cell(row, 4, Qt::DisplayRole).toString(), record->latency > 0 ? QString("fast") : QString());
            QCOMPARE(cell(row, 4, Qt::ForegroundRole).value<QColor>(), record->latency > 0 ? kGoodText : kRowText);
            // A working proxy keeps the normal text colour in column 1, unlike the dimmed dead row
            // checked below.
            QCOMPARE(cell(row, 1, Qt::ForegroundRole).value<QColor>(), kRowText);
        }
        const int dead = RowOf(frame, lab->Address(), refusing.Port());
        QVERIFY(dead >= 0);
        QVERIFY(cell(dead, 0, Qt::ToolTipRole).toString().endsWith(" - Bad"));
        // A dead row shows dashes in the speed column and gives the reason, Timeout, in its
        // tooltip.
        QCOMPARE(cell(dead, 4, Qt::DisplayRole).toString(), QStringLiteral("---"));
        QCOMPARE(cell(dead, 4, Qt::ToolTipRole).toString(), QStringLiteral("Timeout"));
        QCOMPARE(cell(dead, 1, Qt::ForegroundRole).value<QColor>(), kRowTextDim);
        // Sorted by speed within the status order: the dead proxy is last.
        QCOMPARE(dead, 3);
        QVERIFY(frame.LogPane()->Text().contains("Sorted the list by the \"Speed\" of the proxies.\r\n"));

        // Four rows in total and three working ones: the farm proxies work, the refusing port does
        // not.
        const StatusFigures f = frame.CurrentFigures();
        QCOMPARE(f.total, 4);
        QCOMPARE(f.working, 3);
        QCOMPARE(f.anonymous, anonymous);
        QVERIFY(!f.lastTested.isEmpty());
        // The right-hand part of the status line shows the time of the last test.
        QCOMPARE(ComposeStatusLine(f).right, f.lastTested);
        QVERIFY(frame.LogPane()->Text().contains(
            QStringLiteral("Working Proxies: 3, Anonymous Proxies: %1\r\n").arg(anonymous)));
        // Retry takes only the dead proxy again; Test Selected only the
        // selected row.
        QTRY_VERIFY(frame.Commands()->Main(ID_RETRY_TIMEOUTS)->isEnabled());
        frame.Commands()->Main(ID_RETRY_TIMEOUTS)->trigger();
        // "1 timeout proxies" confirms that only the refusing entry is queued again.
        QTRY_VERIFY_WITH_TIMEOUT(frame.LogPane()->Text().contains("Retrying the 1 timeout proxies...\r\n"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(frame.LogPane()->Text().contains("Finished testing the proxies at "), 30000);
        QTRY_COMPARE(frame.Busy().load(), int(kBusyIdle));
        QTRY_VERIFY(frame.Commands()->Main(ID_TEST_SELECTED)->isEnabled());
        // After the sort row 0 holds a working proxy, so testing it alone leaves the working count
        // at 3.
        frame.ListView()->selectRow(0);
        frame.Commands()->Main(ID_TEST_SELECTED)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame.LogPane()->Text().contains("Proxies to be tested: 1, Threads: 4"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(frame.LogPane()->Text().contains("Finished testing the proxies at "), 30000);
        QTRY_COMPARE(frame.Busy().load(), int(kBusyIdle));
        QCOMPARE(frame.CurrentFigures().working, 3);

        // The end of the run saved the list; the next start shows the same
        // rows and the time of this run.
        QTRY_VERIFY(QFile::exists(QString::fromStdString(env->DataFolderPath() + "list.dat")));
        QVERIFY(frame.close());
        // A second frame built from the same options reloads the saved rows, the last tested time
        // and the working count.
        CMainFrame again(env->Options());
        QCOMPARE(again.List().view.size(), size_t(4));
        QVERIFY(!again.CurrentFigures().lastTested.isEmpty());
        QCOMPARE(again.CurrentFigures().working, 3);
        again.close();
    }

    void wholeRunWithHttpsAndEmailFillsTheColumns() {
        if (!HaveProgram("/usr/sbin/squid") || !HaveProgram("/usr/bin/tinyproxy"))
            QSKIP("squid or tinyproxy is not installed");
        // Two authorities: the first is trusted through the environment and signs the lab's real
        // TLS certificate; the second signs a forged certificate for the same IP that the
        // intercepting proxy presents.
        TestCa trusted("Vantor test authority");
        TestCa middlebox("Intercepting middlebox");
        QVERIFY(trusted.Ok() && middlebox.Ok());
        trusted.TrustThroughEnvironment();
        const std::string labIp = lab->Address();
        const TestCa::Issued site = trusted.Issue({labIp});
        const TestCa::Issued forged = middlebox.Issue({labIp});
        // Port 0 lets the lab pick a free port and return it; a return of 0 counts as failure in
        // the check below.
        const int tlsPort = lab->AddTlsListener(labIp, 0, site.certFile, site.keyFile);
        const int smtpPort = lab->AddListener(labIp, 0, LabServer::Behaviour::kSmtp);
        const int intercepting = lab->AddInterceptingProxy(labIp, 0, forged.certFile, forged.keyFile);
        QVERIFY(tlsPort && smtpPort && intercepting);
        // The squid-hidden farm receives the TLS and SMTP ports; the tinyproxy farm receives no
        // port list.
        ProxyFarm allowing({ProxyKind::kSquidHidden}, 130, {tlsPort, smtpPort});
        ProxyFarm packaged({ProxyKind::kTinyproxy}, 131);
        QVERIFY2(allowing.Start(), allowing.Diagnostics().c_str());
        QVERIFY2(packaged.Start(), packaged.Diagnostics().c_str());

        // Enabling the https and email items adds them to the run, and the https test fetches the
        // lab's TLS page and looks for its keyword.
        env->settings.TestSSL = 1;
        env->settings.TestEmail = 1;
        env->settings.TestSSLUrl = "https://" + labIp + ":" + std::to_string(tlsPort) + "/tls.html";
        env->settings.TestSSLKeyword = LabServer::kTlsKeyword;
        env->settings.TestEmailHost = labIp + ":" + std::to_string(smtpPort);
        env->WriteSettings();
        CMainFrame frame(env->Options());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // No declines the test offered after the paste so the run starts only through Test All
        // below.
        env->QueueAnswer(false);
        frame.Model()->Paste(allowing.At(0).HostPort() + "\r\n" + packaged.At(0).HostPort() + "\r\n" + labIp + ":" +
                             std::to_string(intercepting) + "\r\n");
        QCOMPARE(frame.List().view.size(), size_t(3));
        // Before the run every tunnel cell shows its placeholder.
        CProxyTableModel* m = frame.ListView()->ProxyModel();
        auto cell = [&](int row, int column, int role) { return m->data(m->index(row, column), role); };
        // Column 10 is the email column; before any test it shows "~".
        QCOMPARE(cell(0, 10, Qt::DisplayRole).toString(), QStringLiteral("~"));

        frame.Commands()->Main(ID_TEST_ALL)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame.LogPane()->Text().contains("Finished testing the proxies at "), 60000);
        QTRY_COMPARE(frame.Busy().load(), int(kBusyIdle));
        const QString log = frame.LogPane()->Text();
        QVERIFY(log.contains("Test items: speed, anonymity, https, email\r\n"));
        // One proxy passes https, one passes email, and the intercepting proxy is reported
        // separately instead of being counted as https.
        QVERIFY2(log.contains("Https Proxies: 1, Email Proxies: 1\r\n1 proxy intercepts https\r\n"), qPrintable(log));

        struct Expected {
            std::string address;
            QString https, httpsTip, email;
            QColor httpsColor;
        };
        const QString interceptTip = QString::fromLatin1(kInterceptsHttpsTip);
        // Only the squid-hidden proxy gets Yes; tinyproxy and the intercepting proxy both show No,
        // told apart by the https tooltip.
        const Expected expected[] = {
            {allowing.At(0).HostPort(), "Yes", "Support Https Sites", "Yes", kGoodText},
            {packaged.At(0).HostPort(), "No", "Not Support Https", "No", kRowText},
            {labIp + ":" + std::to_string(intercepting), "No", interceptTip, "No", kRowText},
        };
        for (const Expected& e : expected) {
            const auto colon = e.address.find(':');
            // Splits "host:port" at the first colon to find the row by address.
            const int row = RowOf(frame, e.address.substr(0, colon), std::stoi(e.address.substr(colon + 1)));
            QVERIFY2(row >= 0, e.address.c_str());
            QCOMPARE(cell(row, 9, Qt::DisplayRole).toString(), e.https);
            QCOMPARE(cell(row, 9, Qt::ToolTipRole).toString(), e.httpsTip);
            QCOMPARE(cell(row, 9, Qt::ForegroundRole).value<QColor>(), e.httpsColor);
            QCOMPARE(cell(row, 10, Qt::DisplayRole).toString(), e.email);
        }
    }

    void cleanAccountTestsAListWithoutAnyListService() {
        if (!HaveProgram("/usr/sbin/squid") || !HaveProgram("/usr/bin/tinyproxy"))
            QSKIP("squid or tinyproxy is not installed");
        const std::vector<std::pair<ProxyKind, QString>> expected = {
            {ProxyKind::kSquid, "Transparent"}, {ProxyKind::kSquidHidden, "Elite"}, {ProxyKind::kTinyproxy, "Anonymous"}};
        std::vector<ProxyKind> kinds;
        for (const auto& e : expected) kinds.push_back(e.first);
        ProxyFarm farm(kinds, 120);
        QVERIFY2(farm.Start(), farm.Diagnostics().c_str());
        std::string text;
        for (size_t i = 0; i < farm.Size(); ++i) text += farm.At(i).HostPort() + "\r\n";
        const std::string listPath = files->File("working.txt");
        WriteWholeFile(listPath, text);

        // A fresh account: only the outside addresses are moved to the lab,
        // VendorSite and everything else stay at their shipped defaults.
        const std::string ini = env->DataFolderPath() + "VNT_Setting.ini";
        // The ini is written by hand instead of through WriteSettings, so keys not written here,
        // VendorSite among them, keep their defaults.
        WriteWholeFile(ini, "[Settings]\r\nProxyJudge=" + lab->Url("/azenv.php") + "\r\nTestAgainstUrl=" +
                                lab->Url("/speed.html") + "\r\nTestAgainstKeyword=" + LabServer::kDefaultSpeedKeyword +
                                "\r\nIpEchoUrl=" + lab->Url("/ip") + "\r\n");
        {
            CMainFrame frame(env->Options());
            // An empty VendorSite is the case under test: the run must still work.
            QVERIFY(frame.Settings().VendorSite.empty());
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            env->QueueAnswer(true);
            frame.LoadListFrom(QString::fromStdString(listPath));
            QTRY_VERIFY_WITH_TIMEOUT(frame.LogPane()->Text().contains("Finished testing the proxies at "), 60000);
            QTRY_COMPARE(frame.Busy().load(), int(kBusyIdle));
            const QString log = frame.LogPane()->Text();
            QVERIFY2(log.contains(QString::fromStdString("Proxyjudge: " + lab->Url("/azenv.php") + "\r\n")), qPrintable(log));
            QVERIFY2(!log.contains("VNT may not be able to access the Internet."), qPrintable(log));
            // Only the offer to test after loading was shown; no network question came up.
            QCOMPARE(env->PromptTexts(), QStringList({"Would you like to test the proxy list now?"}));

            CProxyTableModel* m = frame.ListView()->ProxyModel();
            for (size_t i = 0; i < farm.Size(); ++i) {
                const int row = RowOf(frame, farm.At(i).Address(), farm.At(i).Port());
                QVERIFY(row >= 0);
                QCOMPARE(m->data(m->index(row, 3), Qt::DisplayRole).toString(), expected[i].second);
                QVERIFY2(frame.List().view[size_t(row)]->latency >= 0, ProxyKindName(expected[i].first));
            }
            QCOMPARE(frame.CurrentFigures().working, 3);
            // Elite and Anonymous count as anonymous, Transparent does not, so 2 of the 3.
            QCOMPARE(frame.CurrentFigures().anonymous, 2);

            // Help opens the built-in help window; the loop below checks it did not fetch a help
            // page from the lab.
            frame.Commands()->Main(ID_HELP)->trigger();
            QVERIFY(frame.HelpWindow() && frame.HelpWindow()->isVisible());
            QVERIFY(frame.close());
        }
        // Nothing was asked of a list service, and no page was opened at
        // start, from Help or at exit.
        for (const LabRequest& request : lab->Requests()) {
            for (const char* page : {"/proxyjudge.html", "/check_against.html", "/vnt_version.html", "/help.php",
                                     "/ravelo.php", "/getproxylist.php", "/"})
                QVERIFY2(request.path != page, request.target.c_str());
        }
        // The speed page itself was fetched at least four times during the run.
        QVERIFY(lab->RequestCount("/speed.html") >= 4);
        // Nothing was handed to an outside opener during the whole session.
        QCOMPARE(env->Opened().size(), size_t(0));
    }

    // Two rows: a vendor site pointing at a refusing port with the speed URL on the live lab, and
    // no vendor site with the speed URL itself on the refusing port.
    void networkQuestionOnlyWhenTheSpeedPageCannotBeReached_data() {
        QTest::addColumn<bool>("service");
        QTest::newRow("configured list service that is down") << true;
        QTest::newRow("no list service, built-in pair down") << false;
    }
    void networkQuestionOnlyWhenTheSpeedPageCannotBeReached() {
        QFETCH(bool, service);
        RefusingPort down(lab->Address());
        const std::string downHost = lab->Address() + ":" + std::to_string(down.Port());
        // Anonymity testing is off, so the run's first network step is the speed check.
        env->settings.TestAnon = 0;
        env->settings.VendorSite = service ? downHost : "";
        env->settings.TestAgainstUrl = service ? lab->Url("/speed.html") : "http://" + downHost + "/speed.html";
        env->settings.TestAgainstKeyword = LabServer::kDefaultSpeedKeyword;
        env->WriteSettings();
        CMainFrame frame(env->Options());
        TestOneProxyAnsweringStop(frame);
        // Stops here when the helper's window or command checks failed.
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY_WITH_TIMEOUT(
            frame.LogPane()->Text().contains("User stopped testing because of the network error.\r\n"), 20000);
        QTRY_COMPARE(frame.Busy().load(), int(kBusyIdle));
        // Both rows end in the same network question, and the Yes queued by the helper stops the
        // run.
        QCOMPARE(env->PromptTexts().last(), QStringLiteral("VNT may not be able to access the Internet.\r\n"
                                                           "All the proxies may be regarded as dead.\r\n"
                                                           "\r\nWould you like to stop testing now?"));
        // In both rows the lab's speed page is never fetched.
        QCOMPARE(lab->RequestCount("/speed.html"), 0);
    }

    void stopEndsARunWhileProxiesHang() {
        std::vector<std::unique_ptr<StalledPort>> stalled;
        std::string text;
        // Six ports that accept connections but never answer, so each worker waits until the 30 s
        // timeout unless stopped.
        for (int i = 0; i < 6; ++i) {
            stalled.push_back(std::make_unique<StalledPort>(lab->Address()));
            text += lab->Address() + ":" + std::to_string(stalled.back()->Port()) + "\r\n";
        }
        env->settings.Timeout = 30;
        env->settings.TestAnon = 0;
        // TestDelay 1 here; the test waits for at least two workers before pressing Stop.
        env->settings.TestDelay = 1;
        env->WriteSettings();
        CMainFrame frame(env->Options());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        env->QueueAnswer(false);
        frame.Model()->Paste(text);
        QCOMPARE(frame.List().view.size(), size_t(6));
        frame.Commands()->Main(ID_TEST_ALL)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame.TestRun()->WorkerCount() >= 2, 10000);
        QTRY_VERIFY(frame.Commands()->Main(ID_TEST_STOP)->isEnabled());
        frame.Commands()->Main(ID_TEST_STOP)->trigger();
        // Idle must arrive within 10 s, well under the 30 s timeout, so Stop does not wait for the
        // hanging connections to time out.
        QTRY_COMPARE_WITH_TIMEOUT(frame.Busy().load(), int(kBusyIdle), 10000);
        QTRY_VERIFY(frame.LogPane()->Text().contains("User stopped testing at "));
        // The toolbar follows the busy state the stop thread set.
        QTRY_VERIFY(frame.Commands()->Main(ID_TEST_ALL)->isEnabled());
        QTRY_VERIFY(!frame.Commands()->Main(ID_TEST_STOP)->isEnabled());
    }

    void judgeQuestionFromTheRunThreadIsAnsweredByTheWindow() {
        RefusingPort deadJudge(lab->Address());
        // Judge and vendor site both point at a refusing port, so the judge check fails before any
        // proxy is tested.
        env->settings.ProxyJudge = "http://" + lab->Address() + ":" + std::to_string(deadJudge.Port()) + "/azenv.php";
        env->settings.VendorSite = lab->Address() + ":" + std::to_string(deadJudge.Port());
        env->WriteSettings();
        CMainFrame frame(env->Options());
        TestOneProxyAnsweringStop(frame);
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY_WITH_TIMEOUT(frame.LogPane()->Text().contains(
                                     "User stopped testing because of the proxyjudge error.\r\n"), 20000);
        QTRY_COMPARE(frame.Busy().load(), int(kBusyIdle));
        const auto prompts = env->Prompts();
        // Two prompts: the offer to test after the paste, then the judge question.
        QCOMPARE(prompts.size(), size_t(2));
        QCOMPARE(prompts[1].text, QStringLiteral("VNT may not be able to access the Internet.\r\n"
                                                 "You can close your Firewall and try again.\r\n"
                                                 "\r\nWould you like to stop testing now?"));
        // The judge question is a yes/no question and, although raised during the run, was shown
        // on the window thread.
        QVERIFY(prompts[1].question);
        QVERIFY(prompts[1].onWindowThread);
        // The run stopped before the proxy was tested, so its status stays unknown.
        QCOMPARE(frame.List().view[0]->status, int(kStatusUnknown));
    }

    void closingDuringARunEndsItAndSavesTheList() {
        std::vector<std::unique_ptr<StalledPort>> stalled;
        std::string text;
        // Four stalled ports keep workers busy far longer than the 10 s the close is allowed.
        for (int i = 0; i < 4; ++i) {
            stalled.push_back(std::make_unique<StalledPort>(lab->Address()));
            text += lab->Address() + ":" + std::to_string(stalled.back()->Port()) + "\r\n";
        }
        env->settings.Timeout = 30;
        env->settings.TestAnon = 0;
        env->WriteSettings();
        const QString listFile = QString::fromStdString(env->DataFolderPath() + "list.dat");
        {
            CMainFrame frame(env->Options());
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            env->QueueAnswer(false);
            frame.Model()->Paste(text);
            // Removed before the run so that its existence after the close proves the close saved
            // the list.
            QFile::remove(listFile);
            frame.Commands()->Main(ID_TEST_ALL)->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(frame.TestRun()->WorkerCount() >= 2, 10000);
            // Yes answers the exit question asked while a run is still going.
            env->QueueAnswer(true);
            QElapsedTimer closing;
            closing.start();
            QVERIFY(frame.close());
            // Closing must finish within 10 s even though each stalled proxy would need the full
            // 30 s timeout.
            QVERIFY2(closing.elapsed() < 10000, qPrintable(QString::number(closing.elapsed())));
            QCOMPARE(env->PromptTexts().last(),
                     QStringLiteral("I'm still checking the proxies. Do you really want to exit?"));
        }
        // The frame's scope has ended, so the file checked here is what the close left behind.
        QVERIFY(QFile::exists(listFile));
        CMainFrame again(env->Options());
        QCOMPARE(again.List().view.size(), size_t(4));
        again.close();
    }
};

// Expands to the main function that creates the application and runs every slot of
// TestRunWindowTest.
QTEST_MAIN(TestRunWindowTest)
#include "test_testrun.moc"
