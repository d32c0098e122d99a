// The settings sheet "VNT Settings" and the "Custom URL" dialog, driven
// through their real widgets: every check on OK read back from
// VNT_Setting.ini as saved, the click rules, "Default", the layouts at
// small and large fonts, the custom URL check against the project's own
// server on loopback, and the places in the window that open the sheet.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

#include "common/CommandIds.h"
#include "doubles/RecordingUi.h"
#include "model/ListModel.h"
#include "probes/CustomUrl.h"
#include "probes/TestRun.h"
#include "settings/Ini.h"
#include "settings/MiscPage.h"
#include "settings/SwitcherPage.h"
#include "settings/TesterPage.h"
#include "support/LabServer.h"
#include "support/TempDir.h"
#include "ui/UiTestEnv.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/LogPane.h"
#include "ui/list/QuickList.h"
#include "ui/settings/SetUrlDlg.h"
#include "ui/settings/SettingMiscDlg.h"
#include "ui/settings/SettingSwitcherDlg.h"
#include "ui/settings/SettingTesterDlg.h"
#include "ui/settings/VNTSettingDlg.h"

namespace {

using Page = CVNTSettingDlg::Page;

// Records on which thread every message box and question came.
class ThreadRecordingUi : public RecordingUi {
public:
    // Counts the call if it came off the window thread, then hands the text to RecordingUi's own
    // Message, so the base class still receives every message the tests compare.
    void Message(std::string_view text) override {
        Note();
        RecordingUi::Message(text);
    }
    // Counts the thread the same way and returns the base class's answer unchanged, so the answers
    // a test queues or sets as default still decide what the sheet or dialog does next.
    bool Ask(std::string_view question) override {
        Note();
        return RecordingUi::Ask(question);
    }
    // True only while no message or question has been counted off the window thread. The custom
    // URL tests check this after a fetch has run elsewhere, so a worker that raises a box by
    // itself fails here.
    bool AllOnWindowThread() const { return offThread_ == 0; }

private:
    // Compares the calling thread with the application's main thread; each call from any other
    // thread adds one, and the count is never reset for the life of the object.
    void Note() {
        if (QThread::currentThread() != qApp->thread()) ++offThread_;
    }
    // Atomic because Note may run on a worker thread while the test reads the count on the window
    // thread.
    std::atomic<int> offThread_{0};
};

// Turns the recorded std::string texts into a QStringList, so QCOMPARE can set them against the
// expected lists and print both sides when they differ.
QStringList Texts(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& t : texts) list << QString::fromStdString(t);
    return list;
}

// Types text into an edit as a user would: keys, or a paste for text that
// no key produces (line breaks, tabs).
void Type(QLineEdit* edit, const QString& text) {
    // Selecting everything first makes the typed or pasted text replace what the edit held,
    // instead of being inserted beside it.
    edit->selectAll();
    bool control = false;
    // Any character below 0x20 counts as a control character. For example "3128\r\n" holds two, so
    // it goes through the clipboard, while "3128" is typed key by key.
    for (QChar ch : text) control = control || ch.unicode() < 0x20;
    if (control) {
        // Keys cannot produce a line break inside a line edit, so the text is pasted; the QCOMPARE
        // at the end then proves the edit kept the control characters as they are.
        QApplication::clipboard()->setText(text);
        edit->paste();
    } else if (text.isEmpty()) {
        // keyClicks with an empty string would type nothing and leave the old text in place;
        // Backspace removes the whole selection made above.
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(edit, text);
    }
    // Fails the test if the edit did not end up showing exactly the text, for example when a
    // validator or a length limit changed it, so a later check never runs on unexpected input.
    QCOMPARE(edit->text(), text);
}

// Clicks a check box or radio button on its indicator, as a user does.
void Click(QAbstractButton* button) {
    // Clicks at x = min(6, width/2), half way down, which lands on the indicator at the left edge.
    // A 200-pixel button is clicked at x 6; a 10-pixel one at x 5, its middle.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(qMin(6, button->width() / 2), button->height() / 2));
}

// Runs act on the first modal dialog of type T that opens from now on
// (inside the nested event loop of its exec()); a dialog that act leaves
// open is cancelled so that the test never hangs.
template <typename T>
void WhenModalOpens(std::function<void(T*)> act) {
    // The timer has no parent and is made on the heap because it must outlive this function; it
    // runs inside the nested event loop of the dialog's exec(), so it must be started before the
    // call that opens the dialog.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        // activeModalWidget gives the topmost modal window; qobject_cast yields null for none or
        // for a window of another type, and the timer simply tries again 20 ms later.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped before act runs because act may spin the event loop itself (a QSignalSpy wait, a
        // nested dialog); a live timer would then find the same dialog and run act twice.
        // deleteLater frees the timer once control returns to the loop.
        poll->stop();
        poll->deleteLater();
        act(dialog);
        // A dialog still shown after act is rejected, which ends its exec(), so a failed check
        // inside act returns control to the test instead of leaving it waiting forever.
        if (dialog->isVisible()) dialog->reject();
    });
    poll->start();
}

// A settings record and its file in a private folder, with the sheet's
// saves counted.
class SheetBench {
public:
    SheetBench() {
        settings = DefaultSettings(110, dir.Path());
        settings.ProxyJudge = "http://127.0.0.9:9/azenv.php";
        settings.VendorSite = "127.0.0.9:9";
        settings.IpEchoUrl = "";
        settings.TestAgainstUrl = "http://127.0.0.9:9/";
        settings.TestAgainstKeyword = "nothing";
        Save();
    }

    // Writes the whole record to the bench's VNT_Setting.ini; both the constructor and each save
    // the sheet requests go through here.
    void Save() { SaveSettings(settings, ini); }
    // Each call builds a new sheet, replacing and destroying any earlier one. The save callback
    // counts saves and writes the file, so tests can tell how many pages saved. show() instead of
    // exec() keeps the test in control.
    CVNTSettingDlg& Open(Page page) {
        sheet = std::make_unique<CVNTSettingDlg>(settings, ui, [this] {
            ++saves;
            Save();
        }, page);
        sheet->show();
        sheet->activateWindow();
        // A sheet that is not exposed in time only warns; the test carries on and its own checks
        // decide.
        if (!QTest::qWaitForWindowExposed(sheet.get())) qWarning("sheet not exposed");
        return *sheet;
    }
    // Index is the tab position: 0 Test, 1 Switch, 2 Misc, as the tab texts checked in the layout
    // test show. Gives null for a tab that is not a CSettingPageDlg.
    CSettingPageDlg* PageAt(int index) const { return qobject_cast<CSettingPageDlg*>(sheet->Tabs()->widget(index)); }
    // Both lookups ask the page for the control by id and cast it; a control of another kind gives
    // null, which editChecksOnOk verifies before typing.
    QLineEdit* Edit(int page, int id) const { return qobject_cast<QLineEdit*>(PageAt(page)->Control(id)); }
    QAbstractButton* Button(int page, int id) const { return qobject_cast<QAbstractButton*>(PageAt(page)->Control(id)); }
    void ClickOk() { QTest::mouseClick(sheet->OkButton(), Qt::LeftButton); }
    // The file's whole text, compared byte for byte to prove that a refused or cancelled sheet
    // wrote nothing.
    std::string FileText() const { return ReadWholeFile(ini); }
    // Reads the key back from disk through CIni rather than from the record, so a test sees what
    // was really saved; "<missing>" tells an absent key from one stored as empty.
    QString Stored(const char* key) const {
        return QString::fromStdString(CIni(ini.c_str()).ReadString("Settings", key, "<missing>"));
    }

    // Declared before ini because members are built in declaration order, and ini's initializer
    // calls dir.File.
    TempDir dir{"vantor-sheet"};
    const std::string ini = dir.File("VNT_Setting.ini");
    CSettings settings;
    ThreadRecordingUi ui;
    int saves = 0;
    // Declared last so it is destroyed first, before the record and the ui it was handed when it
    // was made.
    std::unique_ptr<CVNTSettingDlg> sheet;
};

}  // namespace

// Drives the settings sheet and the "Custom URL" dialog through their widgets, each check reading
// the outcome back from the messages, the edits and the saved file, and drives the main window's
// commands that open the sheet.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    // --- the sheet's checks on OK ---------------------------------------------------

    void editChecksOnOk_data() {
        // Columns: the tab index, the edit's control id, the text typed, the answer to any
        // question, whether OK closes the sheet, the expected messages and questions, the ini key
        // with its value after an accepted OK, and the edit's text afterwards.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("yes");  // the answer to a question
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");  // after an accepted OK
        QTest::addColumn<QString>("shown");   // what the edit shows afterwards

        // The expected texts come from the program's own constants, so these rows follow any
        // change of wording and test only which message appears.
        const QString advice = QString::fromLatin1(kMaxThreadAdvice);
        const QString timeoutRange = QString::fromLatin1(kTimeoutRangeText);
        const QString retryRange = QString::fromLatin1(kRetryRangeText);
        const QString intervalRange = QString::fromLatin1(kIntervalRangeText);
        const QString integer = QStringLiteral("Please enter an integer.");
        const QString positive = QStringLiteral("Please enter a positive integer.");
        const int t = CVNTSettingDlg::kTestPage;
        const int s = CVNTSettingDlg::kSwitchPage;
        // Shorthand for QTest::newRow that returns the row, so the values can be chained with <<
        // in column order.
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        // Out-of-range small counts are raised to 1 silently: no message, no question, and the
        // edit itself shows 1 after OK.
        row("max thread 0 becomes 1") << t << int(kMaxThreadEdit) << "0" << false << true << QStringList() << QStringList()
                                      << "MaxThread" << "1" << "1";
        row("max thread -7 becomes 1") << t << int(kMaxThreadEdit) << "-7" << false << true << QStringList()
                                       << QStringList() << "MaxThread" << "1" << "1";
        row("max thread 30 asks nothing") << t << int(kMaxThreadEdit) << "30" << false << true << QStringList()
                                          << QStringList() << "MaxThread" << "30" << "30";
        // 30 asks nothing but 31 asks the advice question; with the answer No the typed count is
        // kept and saved.
        row("max thread 31, advice declined") << t << int(kMaxThreadEdit) << "31" << false << true << QStringList()
                                              << QStringList{advice} << "MaxThread" << "31" << "31";
        // Above the upper limit the count is cut to 1000 and the advice is still asked; declining
        // it stores the cut value.
        row("max thread 5000 becomes 1000, advice declined")
            << t << int(kMaxThreadEdit) << "5000" << false << true << QStringList() << QStringList{advice} << "MaxThread"
            << "1000" << "1000";
        // Taking the advice puts 20 in the edit and keeps the sheet open, so key and stored are
        // empty: nothing is saved.
        row("max thread 5000, advice taken: 20 shown, sheet stays")
            << t << int(kMaxThreadEdit) << "5000" << true << false << QStringList() << QStringList{advice} << "" << ""
            << "20";
        row("max thread not a number") << t << int(kMaxThreadEdit) << "ten" << false << false << QStringList{integer}
                                       << QStringList() << "" << "" << "ten";
        // Timeouts accept 1 to 100; 0 and 101 get the range message, while a negative number gets
        // the positive-integer message instead.
        row("timeouts 0") << t << int(kTimeoutEdit) << "0" << false << false << QStringList{timeoutRange}
                          << QStringList() << "" << "" << "0";
        row("timeouts 101") << t << int(kTimeoutEdit) << "101" << false << false << QStringList{timeoutRange}
                            << QStringList() << "" << "" << "101";
        row("timeouts 1") << t << int(kTimeoutEdit) << "1" << false << true << QStringList() << QStringList()
                          << "Timeout" << "1" << "1";
        row("timeouts 100") << t << int(kTimeoutEdit) << "100" << false << true << QStringList() << QStringList()
                            << "Timeout" << "100" << "100";
        row("timeouts -1") << t << int(kTimeoutEdit) << "-1" << false << false << QStringList{positive}
                           << QStringList() << "" << "" << "-1";
        // Retries accept 0 to 10; 11 gets the range message.
        row("retries 11") << t << int(kRetriesEdit) << "11" << false << false << QStringList{retryRange}
                          << QStringList() << "" << "" << "11";
        row("retries 0") << t << int(kRetriesEdit) << "0" << false << true << QStringList() << QStringList()
                         << "RetryTimes" << "0" << "0";
        row("retries 10") << t << int(kRetriesEdit) << "10" << false << true << QStringList() << QStringList()
                          << "RetryTimes" << "10" << "10";
        row("judge without a scheme") << t << int(kJudgeEdit) << "127.0.0.9/azenv.php" << false << true
                                      << QStringList() << QStringList() << "ProxyJudge"
                                      << "http://127.0.0.9/azenv.php" << "http://127.0.0.9/azenv.php";
        row("judge with the scheme in capitals") << t << int(kJudgeEdit) << "HTTP://Judge.Example/AZENV.php" << false
                                                 << true << QStringList() << QStringList() << "ProxyJudge"
                                                 << "HTTP://Judge.Example/AZENV.php" << "HTTP://Judge.Example/AZENV.php";
        // An empty judge is accepted, but the stored judge stays the bench's loopback one while
        // the edit stays empty.
        row("empty judge keeps the stored one") << t << int(kJudgeEdit) << "" << false << true << QStringList()
                                                << QStringList() << "ProxyJudge" << "http://127.0.0.9:9/azenv.php" << "";
        row("https judge") << t << int(kJudgeEdit) << "https://judge.example/azenv.php" << false << false
                           << QStringList{QString::fromLatin1(kHttpsJudgeText)} << QStringList() << "" << ""
                           << "https://judge.example/azenv.php";
        // Typed through the clipboard by Type, since it holds a line break; the refusal names the
        // field in the message.
        row("judge with a line break") << t << int(kJudgeEdit) << "http://judge.example/\n[Evil]" << false << false
                                       << QStringList{QStringLiteral("\"Proxyjudge\" can't contain a line break or "
                                                                     "another control character. Please remove it.")}
                                       << QStringList() << "" << "" << "http://judge.example/\n[Evil]";
        // The https page field refuses an address with the http scheme; an https one with a port
        // is accepted.
        row("https page over http") << t << int(kHttpsUrlEdit) << "http://www.wikipedia.org/" << false << false
                                    << QStringList{QString::fromLatin1(kHttpsUrlRefusedText)} << QStringList() << ""
                                    << "" << "http://www.wikipedia.org/";
        row("https page") << t << int(kHttpsUrlEdit) << "https://127.0.0.9:8443/tls.html" << false << true
                          << QStringList() << QStringList() << "TestSSLUrl" << "https://127.0.0.9:8443/tls.html"
                          << "https://127.0.0.9:8443/tls.html";
        // A mail host with a space is refused; host:port is accepted and stored exactly as typed.
        row("mail server with a space") << t << int(kMailHostEdit) << "mail host" << false << false
                                        << QStringList{QString::fromLatin1(kMailHostRefusedText)} << QStringList()
                                        << "" << "" << "mail host";
        row("mail server with a port") << t << int(kMailHostEdit) << "127.0.0.9:2525" << false << true
                                       << QStringList() << QStringList() << "TestEmailHost" << "127.0.0.9:2525"
                                       << "127.0.0.9:2525";
        // The switch interval accepts 0 to 999999; 1000000 gets the range message and text like
        // "5s" the positive-integer message.
        row("interval 0") << s << int(kIntervalEdit) << "0" << false << true << QStringList() << QStringList()
                          << "SwitchInterval" << "0" << "0";
        row("interval 999999") << s << int(kIntervalEdit) << "999999" << false << true << QStringList()
                               << QStringList() << "SwitchInterval" << "999999" << "999999";
        row("interval 1000000") << s << int(kIntervalEdit) << "1000000" << false << false
                                << QStringList{intervalRange} << QStringList() << "" << "" << "1000000";
        row("interval not a number") << s << int(kIntervalEdit) << "5s" << false << false << QStringList{positive}
                                     << QStringList() << "" << "" << "5s";
        const QString watchRange = QString::fromLatin1(kWatchIntervalRangeText);
        const QString failuresRange = QString::fromLatin1(kWatchFailuresRangeText);
        // The watch interval accepts 0 up to 86400; 86401 gets the range message.
        row("watch 0 turns it off") << s << int(kWatchIntervalEdit) << "0" << false << true << QStringList()
                                    << QStringList() << "WatchInterval" << "0" << "0";
        row("watch 86400") << s << int(kWatchIntervalEdit) << "86400" << false << true << QStringList()
                           << QStringList() << "WatchInterval" << "86400" << "86400";
        row("watch 86401") << s << int(kWatchIntervalEdit) << "86401" << false << false << QStringList{watchRange}
                           << QStringList() << "" << "" << "86401";
        row("watch not a number") << s << int(kWatchIntervalEdit) << "often" << false << false
                                  << QStringList{positive} << QStringList() << "" << "" << "often";
        // One failure is accepted, while 0 and 100 both get the failures range message.
        row("failures 1") << s << int(kWatchFailuresEdit) << "1" << false << true << QStringList() << QStringList()
                          << "WatchFailures" << "1" << "1";
        row("failures 0") << s << int(kWatchFailuresEdit) << "0" << false << false << QStringList{failuresRange}
                          << QStringList() << "" << "" << "0";
        row("failures 100") << s << int(kWatchFailuresEdit) << "100" << false << false << QStringList{failuresRange}
                            << QStringList() << "" << "" << "100";
    }

    // Opens the sheet on the row's page, types into one edit, clicks OK and checks messages,
    // questions and the edit. An accepted row must close with exactly one save; a refused one must
    // keep the page, focus the edit and leave the file alone.
    void editChecksOnOk() {
        QFETCH(int, page);
        QFETCH(int, control);
        QFETCH(QString, typed);
        QFETCH(bool, yes);
        QFETCH(bool, accepted);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, questions);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, shown);

        SheetBench bench;
        // Every question of the row gets this one answer, since no answer is queued.
        bench.ui.SetDefaultAnswer(yes);
        // Read before the sheet opens, so a refused OK can be proved to have left the file byte
        // for byte as it was.
        const std::string before = bench.FileText();
        CVNTSettingDlg& sheet = bench.Open(static_cast<Page>(page));
        QLineEdit* edit = bench.Edit(page, control);
        QVERIFY(edit);
        Type(edit, typed);
        bench.ClickOk();

        QCOMPARE(Texts(bench.ui.Messages()), messages);
        QCOMPARE(Texts(bench.ui.Questions()), questions);
        QCOMPARE(edit->text(), shown);
        if (accepted) {
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
            QVERIFY(!sheet.isVisible());
            // Exactly one save because only one page was shown; each shown page saves once on an
            // OK that gets past it.
            QCOMPARE(bench.saves, 1);
            QCOMPARE(bench.Stored(key.toLatin1().constData()), stored);
        } else {
            // Refused: the sheet stays open on the page with the input to fix,
            // and the file is as it was.
            QVERIFY(sheet.isVisible());
            QCOMPARE(sheet.Tabs()->currentIndex(), page);
            // QTRY because the focus may move only once the event loop has run after the refusal.
            QTRY_VERIFY(edit->hasFocus());
            QCOMPARE(bench.saves, 0);
            QVERIFY(bench.FileText() == before);
        }
        // The checks on OK must raise their boxes on the window thread.
        QVERIFY(bench.ui.AllOnWindowThread());
    }

    // Turns off every test item that counts and checks that OK is refused with the message and no
    // write, then that one counted item, email, is enough to save.
    void noTestItemIsRefused() {
        SheetBench bench;
        const std::string before = bench.FileText();
        CVNTSettingDlg& sheet = bench.Open(CVNTSettingDlg::kTestPage);
        // "all" on and off again clears every item; gateway and google do not count.
        bench.Button(0, kAllCheck)->click();
        bench.Button(0, kAllCheck)->click();
        // Turning gateway on brings anonymity with it, which the next line verifies.
        bench.Button(0, kGatewayCheck)->click();
        QVERIFY(bench.Button(0, kAnonymityCheck)->isChecked());
        // Turning anonymity off takes gateway with it, so only google is left after the next
        // click, and google does not count.
        bench.Button(0, kAnonymityCheck)->click();
        bench.Button(0, kGoogleCheck)->click();
        bench.ClickOk();
        QCOMPARE(Texts(bench.ui.Messages()), QStringList{"You must select at least one Test Item."});
        QVERIFY(sheet.isVisible());
        QVERIFY(bench.FileText() == before);
        bench.Button(0, kEmailCheck)->click();
        bench.ClickOk();
        QVERIFY(!sheet.isVisible());
        // Each cleared item is saved as 0 and the one chosen item as 1.
        for (const char* key : {"TestDelay", "TestAnon", "TestCountry", "TestSSL"}) QCOMPARE(bench.Stored(key), "0");
        QCOMPARE(bench.Stored("TestEmail"), "1");
    }

    // radio is the offset from kDirectRadio (0 direct, 1 IE setting, 2 own proxy); focus is the
    // edit expected to hold the focus after a refusal, or 0 when OK is accepted.
    void miscPageChecks_data() {
        QTest::addColumn<int>("radio");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("focus");  // 0: accepted
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("download");
        const QString missing = QString::fromLatin1(kProxyAddressMissingText);
        // The third radio needs both IP and port; the refusal puts the focus on the empty one.
        QTest::newRow("third radio, empty port") << 2 << "127.0.0.5" << "" << int(kPortEdit) << missing << "" << "";
        QTest::newRow("third radio, empty IP") << 2 << "" << "3128" << int(kIpEdit) << missing << "" << "";
        QTest::newRow("third radio, both") << 2 << "127.0.0.5" << "3128" << 0 << "" << "2" << "127.0.0.5:3128";
        // The first radio accepts empty fields and the download address is still saved as IP,
        // colon, port, here just ":".
        QTest::newRow("first radio, empty fields") << 0 << "" << "" << 0 << "" << "0" << ":";
        // The second radio does not clear the fields; the typed address is saved alongside option
        // 1.
        QTest::newRow("second radio keeps the address") << 1 << "127.0.0.6" << "8080" << 0 << "" << "1"
                                                        << "127.0.0.6:8080";
        QTest::newRow("line break in the port") << 2 << "127.0.0.5" << "3128\r\n" << int(kPortEdit)
                                                << "\"Port\" can't contain a line break or another control character. "
                                                   "Please remove it."
                                                << "" << "";
    }

    // Opens on Test and then moves to Misc, so two pages are shown and both take part in OK.
    void miscPageChecks() {
        QFETCH(int, radio);
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(int, focus);
        QFETCH(QString, message);
        QFETCH(QString, option);
        QFETCH(QString, download);
        SheetBench bench;
        const std::string before = bench.FileText();
        CVNTSettingDlg& sheet = bench.Open(CVNTSettingDlg::kTestPage);
        sheet.Tabs()->setCurrentIndex(CVNTSettingDlg::kMiscPage);
        // Clicked on the indicator with the mouse, as a user would, and checked to be on before
        // the fields are typed.
        Click(bench.Button(2, kDirectRadio + radio));
        QVERIFY(bench.Button(2, kDirectRadio + radio)->isChecked());
        Type(bench.Edit(2, kIpEdit), ip);
        Type(bench.Edit(2, kPortEdit), port);
        bench.ClickOk();
        if (focus == 0) {
            QVERIFY(!sheet.isVisible());
            QVERIFY(bench.ui.Messages().empty());
            QCOMPARE(bench.Stored("ProxyOption"), option);
            QCOMPARE(bench.Stored("ProxyDownload"), download);
            QCOMPARE(bench.saves, 2);  // one per page shown: Test and Misc
        } else {
            QVERIFY(sheet.isVisible());
            QCOMPARE(Texts(bench.ui.Messages()), QStringList{message});
            QCOMPARE(sheet.Tabs()->currentIndex(), int(CVNTSettingDlg::kMiscPage));
            QTRY_VERIFY(bench.Edit(2, focus)->hasFocus());
            // The Test page accepted and saved before Misc refused.
            QCOMPARE(bench.saves, 1);
            // The download address is still the default value from DefaultSettings: Misc stored
            // nothing.
            QCOMPARE(bench.Stored("ProxyDownload"), "49.10.28.66:8604");
            QVERIFY(bench.FileText() == before);  // the Test page stored what was there
        }
    }

    // Shows that OK checks the pages in tab order, each shown page storing and saving before the
    // next is checked, and that a later OK saves the earlier pages again.
    void pagesAreCheckedInOrderAndEachSaves() {
        SheetBench bench;
        CVNTSettingDlg& sheet = bench.Open(CVNTSettingDlg::kTestPage);
        Type(bench.Edit(0, kMaxThreadEdit), "8");
        sheet.Tabs()->setCurrentIndex(CVNTSettingDlg::kSwitchPage);
        Type(bench.Edit(1, kIntervalEdit), "1000000");
        bench.ClickOk();
        // Test stored and saved before Switch refused.
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.Tabs()->currentIndex(), int(CVNTSettingDlg::kSwitchPage));
        QCOMPARE(bench.saves, 1);
        QCOMPARE(bench.Stored("MaxThread"), "8");
        // The Switch page refused, so its interval in the file is still the default 0.
        QCOMPARE(bench.Stored("SwitchInterval"), "0");
        // The second OK checks Test again (save 2) and then Switch (save 3).
        Type(bench.Edit(1, kIntervalEdit), "60");
        bench.ClickOk();
        QVERIFY(!sheet.isVisible());
        QCOMPARE(bench.saves, 3);  // Misc was never shown: no check, no save
        QCOMPARE(bench.Stored("SwitchInterval"), "60");
        // OK updates the bench's record as well as the file.
        QCOMPARE(bench.settings.SwitchInterval, 60);
    }

    // Changes fields on all three pages, then cancels: the file, the save count and the record
    // must all be as before.
    void cancelLeavesTheFileUntouched() {
        SheetBench bench;
        const std::string before = bench.FileText();
        // A copy taken before opening; the record fields compared at the end must match it, so the
        // pages change the record only on OK.
        const CSettings record = bench.settings;
        CVNTSettingDlg& sheet = bench.Open(CVNTSettingDlg::kMiscPage);
        Click(bench.Button(2, kOwnProxyRadio));
        Type(bench.Edit(2, kIpEdit), "127.0.0.5");
        sheet.Tabs()->setCurrentIndex(CVNTSettingDlg::kTestPage);
        Type(bench.Edit(0, kMaxThreadEdit), "3");
        Type(bench.Edit(0, kJudgeEdit), "judge.example");
        bench.Button(0, kAllCheck)->click();
        sheet.Tabs()->setCurrentIndex(CVNTSettingDlg::kSwitchPage);
        Type(bench.Edit(1, kIntervalEdit), "15");
        QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QVERIFY(bench.FileText() == before);
        QCOMPARE(bench.saves, 0);
        QVERIFY(bench.settings.MaxThread == record.MaxThread && bench.settings.SwitchInterval == record.SwitchInterval &&
                bench.settings.ProxyJudge == record.ProxyJudge && bench.settings.ProxyOption == record.ProxyOption);
    }

    // --- what the pages show and how their boxes follow each other -----------------

    void pagesOpenWithTheRecordAndStoreTestAgainst() {
        // The record is filled before Open so the pages start from these values rather than the
        // defaults.
        SheetBench bench;
        CSettings& s = bench.settings;
        s.MaxThread = 12;
        s.Timeout = 7;
        s.RetryTimes = 3;
        s.StrictTest = 1;
        s.SimulateBrowser = 1;
        s.AutoSort = 0;
        s.TestAnon = 0;
        s.TestCountry = 0;
        s.TestSSL = 1;
        s.TestAgainst = 0;
        s.SwitchInterval = 45;
        s.ChangeIEProxy = 0;
        s.ProxyOption = 2;
        s.ProxyDownload = "127.0.0.5:3128";
        CVNTSettingDlg& sheet = bench.Open(CVNTSettingDlg::kTestPage);
        QCOMPARE(sheet.windowTitle(), QStringLiteral("VNT Settings"));
        QCOMPARE(bench.Edit(0, kJudgeEdit)->text(), QStringLiteral("http://127.0.0.9:9/azenv.php"));
        QCOMPARE(bench.Edit(0, kMaxThreadEdit)->text(), QStringLiteral("12"));
        QCOMPARE(bench.Edit(0, kTimeoutEdit)->text(), QStringLiteral("7"));
        QCOMPARE(bench.Edit(0, kRetriesEdit)->text(), QStringLiteral("3"));
        // Each entry gives a button's expected checked state and whether it is shown; strict mode,
        // gateway, google and both browser boxes are expected hidden.
        struct Box {
            int page;
            int id;
            bool checked;
            bool visible;
        };
        const Box boxes[] = {
            {0, kStrictModeCheck, true, false},  {0, kSimulateBrowserCheck, true, true}, {0, kAutoSortCheck, false, true},
            {0, kTestAgainstCheck, false, true}, {0, kAllCheck, false, true},            {0, kSpeedCheck, true, true},
            {0, kAnonymityCheck, false, true},   {0, kHttpsCheck, true, true},           {0, kEmailCheck, false, true},
            {0, kCountryCheck, false, true},     {0, kGatewayCheck, false, false},       {0, kGoogleCheck, false, false},
            {1, kChangeIEProxyCheck, false, false}, {1, kChangeFFProxyCheck, true, false},
            {2, kDirectRadio, false, true},      {2, kSystemProxyRadio, false, true},    {2, kOwnProxyRadio, true, true},
        };
        // Each tab is made current before its boxes are checked, because isVisible is false for
        // every widget of a tab that is not shown, and every visible=true entry would fail.
        for (int page : {0, 1, 2}) {
            sheet.Tabs()->setCurrentIndex(page);
            for (const Box& b : boxes) {
                if (b.page != page) continue;
                QAbstractButton* button = bench.Button(b.page, b.id);
                QVERIFY2(button && button->isChecked() == b.checked && button->isVisible() == b.visible,
                         qPrintable(QString::number(b.id)));
            }
        }
        QCOMPARE(bench.Edit(1, kIntervalEdit)->text(), QStringLiteral("45"));
        QCOMPARE(bench.Edit(2, kIpEdit)->text(), QStringLiteral("127.0.0.5"));
        QCOMPARE(bench.Edit(2, kPortEdit)->text(), QStringLiteral("3128"));
        // "configure..." follows "test speed against custom URL", whose state is stored.
        sheet.Tabs()->setCurrentIndex(0);
        // "configure..." starts disabled because TestAgainst was 0, and turns enabled as soon as
        // the box is clicked.
        QAbstractButton* configure = bench.Button(0, kConfigureButton);
        QVERIFY(!configure->isEnabled());
        Click(bench.Button(0, kTestAgainstCheck));
        QVERIFY(configure->isEnabled());
        bench.ClickOk();
        QVERIFY(!sheet.isVisible());
        QCOMPARE(bench.Stored("TestAgainst"), "1");
        // A hidden box still keeps and saves the record's value: ChangeIEProxy stays 0.
        QCOMPARE(bench.Stored("ChangeIEProxy"), "0");
        QCOMPARE(bench.Stored("StrictTest"), "1");
        QCOMPARE(bench.Stored("AutoSort"), "0");
    }

    // Compares every text each page carries, with group titles in brackets and widgets hidden on
    // purpose marked. Sorting makes the order of widgets irrelevant.
    void pagesCarryTheirTexts() {
        SheetBench bench;
        bench.Open(CVNTSettingDlg::kTestPage);
        auto texts = [](QWidget* page) {
            QStringList list;
            for (QWidget* w : page->findChildren<QWidget*>()) {
                QString text;
                if (auto* g = qobject_cast<QGroupBox*>(w)) text = "[" + g->title() + "]";
                if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
                if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
                // isHidden reflects only an explicit hide, unlike isVisible, so widgets of tabs
                // not on screen are still listed as shown.
                if (!text.isEmpty()) list << (w->isHidden() ? text + " (hidden)" : text);
            }
            list.sort();
            return list;
        };
        QStringList test = {"[Basic Options]", "[Advanced Options]", "[Test Items]", "Proxyjudge", "Max thread",
                            "Timeouts", "seconds", "Automatically retry the timeout proxies for", "times",
                            "strict mode (PC should not have a host name) (hidden)",
                            "auto sort the proxy list after test the whole list",
                            "simulate browser (send the header Proxy-Connection)", "test speed against custom URL",
                            "configure...", "gateway (hidden)", "google (hidden)", "all", "speed", "anonymity", "https",
                            "email", "country", "[Https and Email Test]", "Https page", "keyword", "Mail server"};
        QStringList switcher = {"[Auto Switch]", "Automatic switching every", "seconds", "[Hot Key]",
                                "You can use Shift+F9 to switch proxies", "[Basic Options] (hidden)",
                                "Change the proxy of Internet Explorer and Chrome",
                                "Change the proxy of Mozilla Firefox", "[Active Proxy Check]",
                                "Check the active proxy every", "seconds (0: never)",
                                "Switch to the next working proxy after", "failed checks in a row",
                                "Switch to Transparent proxies too (they show your address to every site)"};
        QStringList misc = {"[Misc Option]", QString::fromLatin1(kMiscNoteText),
                            "Use direct connection to download the list",
                            "Use the proxy setting of IE to download the list",
                            "Use this proxy to download the proxy list", "IP", "Port"};
        // The expected lists are sorted the same way as the collected ones.
        for (QStringList* list : {&test, &switcher, &misc}) list->sort();
        QCOMPARE(texts(bench.sheet->TesterPage()), test);
        QCOMPARE(texts(bench.sheet->SwitcherPage()), switcher);
        QCOMPARE(texts(bench.sheet->MiscPage()), misc);
    }

    // Each row clicks buttons from the state the sheet opens with and gives the eight boxes'
    // states afterwards.
    void testItemClickRules_data() {
        QTest::addColumn<QList<int>>("clicks");
        // all, speed, anonymity, https, email, country, gateway, google
        QTest::addColumn<QList<bool>>("after");
        const int all = kAllCheck, speed = kSpeedCheck, anon = kAnonymityCheck, gateway = kGatewayCheck;
        // As opened from the defaults: speed, anonymity and country on, all off.
        QTest::newRow("as opened") << QList<int>{} << QList<bool>{0, 1, 1, 0, 0, 1, 0, 0};
        QTest::newRow("all on sets every item") << QList<int>{all} << QList<bool>{1, 1, 1, 1, 1, 1, 1, 1};
        QTest::newRow("all off clears every item") << QList<int>{all, all} << QList<bool>{0, 0, 0, 0, 0, 0, 0, 0};
        // Turning one item off also turns "all" off but leaves the other items on.
        QTest::newRow("one item off clears all") << QList<int>{all, speed} << QList<bool>{0, 0, 1, 1, 1, 1, 1, 1};
        QTest::newRow("and on again sets it") << QList<int>{all, speed, speed} << QList<bool>{1, 1, 1, 1, 1, 1, 1, 1};
        // Anonymity off takes gateway with it, while google stays on.
        QTest::newRow("anonymity off takes gateway") << QList<int>{all, anon} << QList<bool>{0, 1, 0, 1, 1, 1, 0, 1};
        QTest::newRow("gateway on brings anonymity") << QList<int>{anon, gateway} << QList<bool>{0, 1, 1, 0, 0, 1, 1, 0};
        // Starting from speed, anonymity and country, turning on the four remaining items makes
        // every item on, so "all" turns on by itself.
        QTest::newRow("last item completes all")
            << QList<int>{kHttpsCheck, kEmailCheck, kGoogleCheck, gateway} << QList<bool>{1, 1, 1, 1, 1, 1, 1, 1};
    }

    // click() toggles the button and emits its signals, so the page's rules run just as for a
    // mouse click.
    void testItemClickRules() {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<bool>, after);
        SheetBench bench;
        bench.Open(CVNTSettingDlg::kTestPage);
        for (int id : clicks) bench.Button(0, id)->click();
        const int ids[] = {kAllCheck, kSpeedCheck, kAnonymityCheck, kHttpsCheck, kEmailCheck, kCountryCheck,
                           kGatewayCheck, kGoogleCheck};
        QList<bool> state;
        for (int id : ids) state << bench.Button(0, id)->isChecked();
        QCOMPARE(state, after);
    }

    // The sheet warns when strict mode is turned on, but only the first time in each opening.
    // Messages pile up in the bench's ui across openings, so the count equals the opening number.
    void strictModeWarnsOncePerOpening() {
        SheetBench bench;
        bench.settings.StrictTest = 0;
        for (int opening = 1; opening <= 2; ++opening) {
            bench.Open(CVNTSettingDlg::kTestPage);
            QAbstractButton* strict = bench.Button(0, kStrictModeCheck);
            strict->click();  // on: the warning
            strict->click();  // off
            strict->click();  // on again: no second warning
            QCOMPARE(int(bench.ui.Messages().size()), opening);
            QCOMPARE(QString::fromStdString(bench.ui.Messages().back()), QString::fromLatin1(kStrictModeWarning));
            // reject closes this sheet before the next Open replaces it with a fresh one.
            bench.sheet->reject();
        }
    }

    // Changes all three pages, then presses "Default" on each in turn: only the shown page returns
    // to defaults, some fields such as IP, the interval and the judge stay as typed, and nothing
    // is saved until OK.
    void defaultResetsTheShownPageOnly() {
        SheetBench bench;
        bench.settings.ProxyOption = 2;
        bench.settings.ChangeIEProxy = 0;
        bench.settings.ChangeFFProxy = 0;
        CVNTSettingDlg& sheet = bench.Open(CVNTSettingDlg::kTestPage);
        Type(bench.Edit(0, kMaxThreadEdit), "3");
        Type(bench.Edit(0, kTimeoutEdit), "9");
        Type(bench.Edit(0, kRetriesEdit), "4");
        Type(bench.Edit(0, kJudgeEdit), "http://127.0.0.9:1/j.php");
        bench.Button(0, kAllCheck)->click();
        bench.Button(0, kSimulateBrowserCheck)->click();
        bench.Button(0, kTestAgainstCheck)->click();
        sheet.Tabs()->setCurrentIndex(CVNTSettingDlg::kSwitchPage);
        Type(bench.Edit(1, kIntervalEdit), "30");
        Type(bench.Edit(1, kWatchIntervalEdit), "7");
        Type(bench.Edit(1, kWatchFailuresEdit), "5");
        bench.Button(1, kSwitchTransparentCheck)->click();
        sheet.Tabs()->setCurrentIndex(CVNTSettingDlg::kMiscPage);
        Type(bench.Edit(2, kIpEdit), "127.0.0.7");

        // "Default" on Misc: the first radio; IP, Port and the other pages stay.
        QTest::mouseClick(sheet.DefaultButton(), Qt::LeftButton);
        QVERIFY(bench.Button(2, kDirectRadio)->isChecked());
        QCOMPARE(bench.Edit(2, kIpEdit)->text(), QStringLiteral("127.0.0.7"));
        QCOMPARE(bench.Edit(0, kMaxThreadEdit)->text(), QStringLiteral("3"));
        sheet.Tabs()->setCurrentIndex(CVNTSettingDlg::kSwitchPage);
        QTest::mouseClick(sheet.DefaultButton(), Qt::LeftButton);
        // Switch's "Default" turns both browser boxes on, sets the watch interval to 30 and the
        // failures to 2, turns transparent off, and keeps the typed switch interval.
        QVERIFY(bench.Button(1, kChangeIEProxyCheck)->isChecked() && bench.Button(1, kChangeFFProxyCheck)->isChecked());
        QCOMPARE(bench.Edit(1, kIntervalEdit)->text(), QStringLiteral("30"));
        QCOMPARE(bench.Edit(1, kWatchIntervalEdit)->text(), QStringLiteral("30"));
        QCOMPARE(bench.Edit(1, kWatchFailuresEdit)->text(), QStringLiteral("2"));
        QVERIFY(!bench.Button(1, kSwitchTransparentCheck)->isChecked());
        sheet.Tabs()->setCurrentIndex(CVNTSettingDlg::kTestPage);
        QTest::mouseClick(sheet.DefaultButton(), Qt::LeftButton);
        // Test's "Default" sets max thread 20, timeout 5 and retries 1, but keeps the typed judge.
        QCOMPARE(bench.Edit(0, kMaxThreadEdit)->text(), QStringLiteral("20"));
        QCOMPARE(bench.Edit(0, kTimeoutEdit)->text(), QStringLiteral("5"));
        QCOMPARE(bench.Edit(0, kRetriesEdit)->text(), QStringLiteral("1"));
        QCOMPARE(bench.Edit(0, kJudgeEdit)->text(), QStringLiteral("http://127.0.0.9:1/j.php"));
        const std::pair<int, bool> expected[] = {
            {kAllCheck, false},   {kSpeedCheck, true},        {kAnonymityCheck, true},  {kCountryCheck, true},
            {kHttpsCheck, false}, {kEmailCheck, false},       {kGatewayCheck, false},   {kGoogleCheck, false},
            {kAutoSortCheck, true}, {kSimulateBrowserCheck, false}, {kStrictModeCheck, false},
            {kTestAgainstCheck, true},
        };
        for (auto [id, on] : expected) QVERIFY2(bench.Button(0, id)->isChecked() == on, qPrintable(QString::number(id)));
        // Nothing is stored until OK.
        QCOMPARE(bench.saves, 0);
        bench.ClickOk();
        QVERIFY(!sheet.isVisible());
        // Misc's "Default" stored option 0; the download address joins the kept IP with the port
        // that was already there.
        QCOMPARE(bench.Stored("ProxyOption"), "0");
        QCOMPARE(bench.Stored("ProxyDownload"), "127.0.0.7:8604");
        QCOMPARE(bench.Stored("SwitchInterval"), "30");
        QCOMPARE(bench.Stored("ProxyJudge"), "http://127.0.0.9:1/j.php");
    }

    // --- layout ---------------------------------------------------------------------

    void buttonRowAndTextsFitAtAnyFontSize_data() {
        QTest::addColumn<int>("pixels");
        QTest::newRow("small") << 9;
        QTest::newRow("large") << 26;
    }

    // The application font is set for the whole test; the scope guard puts it back even when a
    // check fails and returns early.
    void buttonRowAndTextsFitAtAnyFontSize() {
        QFETCH(int, pixels);
        const QFont original = QApplication::font();
        QFont font = original;
        font.setPixelSize(pixels);
        QApplication::setFont(font);
        auto restore = qScopeGuard([&] { QApplication::setFont(original); });
        SheetBench bench;
        CVNTSettingDlg& sheet = bench.Open(CVNTSettingDlg::kTestPage);

        // OK, Cancel and "Default", no Apply; "Default" as wide as OK, level
        // with it, its left edge at the tab control's.
        QStringList buttons;
        // Only direct children, so buttons inside the pages are not counted with the sheet's own
        // row.
        for (QPushButton* b : sheet.findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) buttons << b->text();
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Cancel", "Default", "OK"}));
        QCOMPARE(sheet.Tabs()->count(), 3);
        QCOMPARE(QStringList({sheet.Tabs()->tabText(0), sheet.Tabs()->tabText(1), sheet.Tabs()->tabText(2)}),
                 QStringList({"Test", "Switch", "Misc"}));
        const QRect ok = sheet.OkButton()->geometry();
        const QRect reset = sheet.DefaultButton()->geometry();
        QCOMPARE(reset.width(), ok.width());
        QCOMPARE(reset.top(), ok.top());
        QCOMPARE(reset.height(), ok.height());
        QCOMPARE(reset.left(), sheet.Tabs()->geometry().left());
        // OK is the default button, so Enter in an edit triggers OK.
        QVERIFY(sheet.OkButton()->isDefault());

        // A wrapping label must be tall enough for its text at its width; other labels, buttons
        // and group boxes at least their minimum size, and labels and buttons their full preferred
        // width.
        auto fits = [](QWidget* top) {
            for (QWidget* w : top->findChildren<QWidget*>()) {
                if (!w->isVisible()) continue;
                auto* label = qobject_cast<QLabel*>(w);
                if (label && label->wordWrap()) {
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
                } else if (label || qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w)) {
                    QVERIFY2(w->width() >= w->minimumSizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                             qPrintable(w->objectName() + ' ' + w->metaObject()->className()));
                    if (label || qobject_cast<QAbstractButton*>(w))
                        QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->metaObject()->className()));
                }
            }
        };
        for (int page = 0; page < 3; ++page) {
            sheet.Tabs()->setCurrentIndex(page);
            // Lets the newly shown tab lay itself out before its widgets are measured.
            QApplication::processEvents();
            fits(&sheet);
        }
        CSetUrlDlg custom(bench.settings, bench.ui, {});
        custom.show();
        QVERIFY(QTest::qWaitForWindowExposed(&custom));
        fits(&custom);
        QCOMPARE(custom.windowTitle(), QStringLiteral("Custom URL"));
        QVERIFY(custom.OkButton()->isDefault());
        QVERIFY(!custom.ProgressBar()->isVisible());
    }

    // --- the "Custom URL" dialog against the project's own server ------------------------

    void customUrlCheck_data() {
        // Columns: the page path on the lab server, its body, the keyword typed, the expected
        // messages, how many questions come, the keyword shown afterwards, whether the check
        // verified the pair, and how many requests the server saw.
        QTest::addColumn<QString>("path");  // on the lab server; a whole URL when it has a scheme
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("keywordAfter");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<int>("requests");
        const QString title = QStringLiteral("<html><head><title>Lantern Works</title></head><body>x</body></html>");
        QTest::newRow("keyword found") << "/kw.html" << "<p>vantorkeyword</p>" << "vantorkeyword"
                                       << QStringList{"Your setting is OK."} << 0 << "vantorkeyword" << true << 1;
        // The keyword is absent from the page, so after one question, answered Yes by default, the
        // word from the title is put in the keyword edit.
        QTest::newRow("keyword picked from the title")
            << "/title.html" << title << "absent" << QStringList{"We have set the keyword to \"Lantern\"."} << 1
            << "Lantern" << true << 1;
        // 70000 letters plus the 13-letter keyword make 70013 bytes; divided by 1024 that is 68.4,
        // shown as 68KB in the warning that comes before the success message.
        QTest::newRow("page too big") << "/big.html" << QString(70000, QLatin1Char('a')) + "vantorkeyword"
                                      << "vantorkeyword"
                                      << QStringList{"URL warning! The web page on the URL is too big (68KB). It may "
                                                     "cause many proxies timeout. I recommend a smaller one.",
                                                     "Your setting is OK."}
                                      << 0 << "vantorkeyword" << true << 1;
        QTest::newRow("empty page") << "/empty.html" << "" << "vantorkeyword"
                                    << QStringList{"URL error! I can not open the web page on the URL."} << 0
                                    << "vantorkeyword" << false << 1;
        // A whole URL with the https scheme is refused before any fetch, so the server sees no
        // request.
        QTest::newRow("https refused") << "https://127.0.0.9/" << "" << "vantorkeyword"
                                       << QStringList{"We don't support HTTPS site as test against URL."} << 0
                                       << "vantorkeyword" << false << 0;
    }

    void customUrlCheck() {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, keyword);
        QFETCH(QStringList, messages);
        QFETCH(int, questions);
        QFETCH(QString, keywordAfter);
        QFETCH(bool, verified);
        QFETCH(int, requests);
        LabServer lab;
        QVERIFY(lab.Start());
        LabReply reply;
        reply.body = body.toStdString();
        lab.SetPage(path.toStdString(), reply);
        SheetBench bench;
        bench.ui.SetDefaultAnswer(true);
        CSetUrlDlg dialog(bench.settings, bench.ui, [&bench] { bench.Save(); });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A path with a scheme is used as it stands; any other path is turned into a full address
        // on the lab server.
        const QString url = path.contains("://") ? path : QString::fromStdString(lab.Url(path.toStdString()));
        Type(dialog.UrlEdit(), url);
        Type(dialog.KeywordEdit(), keyword);
        QSignalSpy finished(&dialog, &CSetUrlDlg::CheckFinished);
        QTest::mouseClick(dialog.CheckButton(), Qt::LeftButton);
        // The refused HTTPS row starts no fetch, so its messages are checked at once, without
        // waiting for CheckFinished.
        if (requests > 0) QVERIFY(finished.wait(15000));
        QCOMPARE(Texts(bench.ui.Messages()), messages);
        QCOMPARE(int(bench.ui.Questions().size()), questions);
        QCOMPARE(dialog.KeywordEdit()->text(), keywordAfter);
        QCOMPARE(dialog.Verified(), verified);
        QCOMPARE(lab.RequestCount(path.toStdString()), requests);
        // After a check every control is enabled again, whatever the outcome.
        for (QWidget* w : std::initializer_list<QWidget*>{dialog.CheckButton(), dialog.OkButton(), dialog.CancelButton(),
                                                         dialog.UrlEdit(), dialog.KeywordEdit()})
            QVERIFY(w->isEnabled());
        QVERIFY(!dialog.ProgressBar()->isVisible());
        QVERIFY(bench.ui.AllOnWindowThread());
        // A verified pair is stored and saved by OK without a question.
        if (verified) {
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(int(bench.ui.Questions().size()), questions);
            QCOMPARE(bench.Stored("TestAgainstUrl"), url);
            QCOMPARE(bench.Stored("TestAgainstKeyword"), keywordAfter);
        }
    }

    void customUrlCheckRunsOnAWorkerWhileTheBarSweeps() {
        LabServer lab;
        // Port 0 lets the system pick a free port; the listener accepts but never answers, and its
        // port is returned.
        const int silent = lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kSilent);
        QVERIFY(silent > 0);
        QVERIFY(lab.Start());
        SheetBench bench;
        CSetUrlDlg dialog(bench.settings, bench.ui, [&bench] { bench.Save(); });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Type(dialog.UrlEdit(), QStringLiteral("127.0.0.9:%1/").arg(silent));
        QSignalSpy finished(&dialog, &CSetUrlDlg::CheckFinished);
        QTest::mouseClick(dialog.CheckButton(), Qt::LeftButton);
        // The window thread stays free: the bar sweeps, the controls wait,
        // and neither Cancel nor Escape closes the dialog meanwhile.
        QVERIFY(dialog.Checking());
        QVERIFY(dialog.ProgressBar()->isVisible());
        for (QWidget* w : std::initializer_list<QWidget*>{dialog.CheckButton(), dialog.OkButton(), dialog.CancelButton(),
                                                         dialog.UrlEdit(), dialog.KeywordEdit()})
            QVERIFY(!w->isEnabled());
        // A change in the bar's value proves the window thread keeps running its events while the
        // fetch waits.
        const int start = dialog.ProgressBar()->value();
        QTRY_VERIFY(dialog.ProgressBar()->value() != start);
        // Escape does not close the dialog during a check.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        // The silent server never answers: the check ends after its 4 seconds.
        QVERIFY(finished.wait(15000));
        QCOMPARE(Texts(bench.ui.Messages()), QStringList{"URL error! I can not open the web page on the URL."});
        QVERIFY(!dialog.ProgressBar()->isVisible());
        QVERIFY(dialog.CancelButton()->isEnabled());
        QVERIFY(bench.ui.AllOnWindowThread());
        // OK without a verified check asks; Yes checks again and stays open.
        bench.ui.QueueAnswer(true);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(Texts(bench.ui.Questions()), QStringList{"Shall I check your settings now?"});
        QVERIFY(dialog.Checking());
        QVERIFY(dialog.isVisible());
        // The pair is stored in the record, and saved only by a later OK.
        QCOMPARE(bench.settings.TestAgainstUrl, "http://127.0.0.9:" + std::to_string(silent) + "/");
        QCOMPARE(bench.Stored("TestAgainstUrl"), QStringLiteral("http://127.0.0.9:9/"));
    }

    // A URL without scheme and in capitals is completed and lower-cased; an empty keyword is
    // refused, though the URL already reached the record; then a keyword with spaces is trimmed
    // and both are saved.
    void customUrlOkStoresAndEmptyKeywordStays() {
        SheetBench bench;
        const std::string before = bench.FileText();
        CSetUrlDlg dialog(bench.settings, bench.ui, [&bench] { bench.Save(); });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Type(dialog.UrlEdit(), QStringLiteral("Lab.Example/Speed.HTML"));
        Type(dialog.KeywordEdit(), QString());
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(Texts(bench.ui.Messages()), QStringList{"The Keyword can't be empty."});
        QVERIFY(dialog.isVisible());
        // The record has the completed URL even though OK was refused; the file is still
        // untouched.
        QCOMPARE(bench.settings.TestAgainstUrl, std::string("http://lab.example/speed.html"));
        QVERIFY(bench.FileText() == before);
        Type(dialog.KeywordEdit(), QStringLiteral(" speed "));
        // With No, OK stores and saves the pair without checking it.
        bench.ui.QueueAnswer(false);  // "Shall I check your settings now?": No
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(bench.Stored("TestAgainstUrl"), QStringLiteral("http://lab.example/speed.html"));
        QCOMPARE(bench.Stored("TestAgainstKeyword"), QStringLiteral("speed"));
    }

    // Destroys the dialog while its fetch waits on the silent server and checks that no message
    // appears afterwards.
    void closingDuringACheckDropsItsResult() {
        LabServer lab;
        const int silent = lab.AddListener(lab.Address(), 0, LabServer::Behaviour::kSilent);
        QVERIFY(lab.Start());
        SheetBench bench;
        auto dialog = std::make_unique<CSetUrlDlg>(bench.settings, bench.ui, [] {});
        dialog->show();
        Type(dialog->UrlEdit(), QStringLiteral("http://127.0.0.9:%1/").arg(silent));
        QTest::mouseClick(dialog->CheckButton(), Qt::LeftButton);
        QVERIFY(dialog->Checking());
        // Waits until the server has accepted the connection, so the fetch is under way when the
        // dialog goes.
        QTRY_VERIFY(lab.AcceptedCount() > 0);
        dialog.reset();
        // Gives any result of the cut fetch time to arrive before the messages are checked.
        QTest::qWait(200);
        // The fetch was cut short and its page never reached a message box.
        QVERIFY(bench.ui.Messages().empty());
    }

    // "configure..." on the Test page opens the "Custom URL" dialog modally; the dialog's own OK
    // saves the pair, while the sheet's Cancel keeps the box's new state out of the file.
    void customUrlFromTheTestPage() {
        LabServer lab;
        QVERIFY(lab.Start());
        SheetBench bench;
        const std::string speed = lab.Url("/speed.html");
        CVNTSettingDlg& sheet = bench.Open(CVNTSettingDlg::kTestPage);
        bench.Button(0, kTestAgainstCheck)->click();
        bool seen = false;
        // Set before the click, because the click below runs the dialog's exec() and does not
        // return until the dialog closes.
        WhenModalOpens<CSetUrlDlg>([&](CSetUrlDlg* dialog) {
            seen = true;
            // The dialog opens with the record's URL.
            QCOMPARE(dialog->UrlEdit()->text(), QStringLiteral("http://127.0.0.9:9/"));
            Type(dialog->UrlEdit(), QString::fromStdString(speed));
            Type(dialog->KeywordEdit(), QString::fromLatin1(LabServer::kDefaultSpeedKeyword));
            QSignalSpy finished(dialog, &CSetUrlDlg::CheckFinished);
            QTest::mouseClick(dialog->CheckButton(), Qt::LeftButton);
            QVERIFY(finished.wait(15000));
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(bench.Button(0, kConfigureButton), Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(Texts(bench.ui.Messages()), QStringList{"Your setting is OK."});
        // The dialog saved its pair; the sheet's Cancel keeps the box's state out.
        QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
        QCOMPARE(bench.Stored("TestAgainstUrl"), QString::fromStdString(speed));
        QCOMPARE(bench.Stored("TestAgainstKeyword"), QString::fromLatin1(LabServer::kDefaultSpeedKeyword));
        QCOMPARE(bench.Stored("TestAgainst"), "0");
    }

    // --- the window's ways into the sheet ------------------------------------------------

    void settingCommandsOpenTheirPages() {
        // Both settings commands are disabled while the window is busy testing and enabled when
        // idle; each opens the sheet on its own page, and OK reaches both the window's record and
        // the file.
        UiTestEnv env;
        CMainFrame frame(env.Options());
        frame.show();
        CCommandTable* commands = frame.Commands();
        for (int id : {ID_SETTINGS, ID_SWITCH_SETTINGS}) QVERIFY(commands->Main(id)->isEnabled());
        // Busy() hands back the state itself; the command states follow it only once
        // UpdateCommandStates runs.
        frame.Busy() = kBusyTesting;
        frame.UpdateCommandStates();
        for (int id : {ID_SETTINGS, ID_SWITCH_SETTINGS}) QVERIFY(!commands->Main(id)->isEnabled());
        frame.Busy() = kBusyIdle;
        frame.UpdateCommandStates();

        int page = -1;
        WhenModalOpens<CVNTSettingDlg>([&](CVNTSettingDlg* sheet) {
            page = sheet->Tabs()->currentIndex();
            auto* edit = qobject_cast<QLineEdit*>(sheet->TesterPage()->Control(kMaxThreadEdit));
            Type(edit, QStringLiteral("9"));
            QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
        });
        // trigger runs the modal sheet; the queued act types 9 and clicks OK inside it.
        commands->Main(ID_SETTINGS)->trigger();
        QCOMPARE(page, int(CVNTSettingDlg::kTestPage));
        QCOMPARE(frame.Settings().MaxThread, 9);
        const std::string ini = env.DataFolderPath() + "VNT_Setting.ini";
        QCOMPARE(CIni(ini.c_str()).ReadInt("Settings", "MaxThread", 0), 9);
        // After the sheet, whatever its result: the status refresh is due.
        QVERIFY(frame.Timer(2).isActive());

        WhenModalOpens<CVNTSettingDlg>([&](CVNTSettingDlg* sheet) {
            page = sheet->Tabs()->currentIndex();
            QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
        });
        // The switch command opens the same sheet on the Switch page.
        commands->Main(ID_SWITCH_SETTINGS)->trigger();
        QCOMPARE(page, int(CVNTSettingDlg::kSwitchPage));
    }

    // Auto switching without an interval opens the sheet on the Switch page; Cancel ends with a
    // prompt and no switching, while OK with an interval saves it and starts switching at once.
    void automaticSwitchingStartsOnceTheIntervalIsSet() {
        UiTestEnv env;
        CMainFrame frame(env.Options());
        frame.show();
        frame.Model()->Paste("127.0.0.21:3128\n127.0.0.22:3128\n127.0.0.23:3128\n");
        QCOMPARE(int(frame.List().view.size()), 3);
        // All three proxies are selected for the switching to cycle through.
        frame.ListView()->SelectAllRows();
        const std::string ini = env.DataFolderPath() + "VNT_Setting.ini";

        // Cancel: no interval, no switching.
        env.ClearRecords();
        WhenModalOpens<CVNTSettingDlg>([](CVNTSettingDlg* sheet) {
            QCOMPARE(sheet->Tabs()->currentIndex(), int(CVNTSettingDlg::kSwitchPage));
            QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
        });
        // Called directly instead of through the action, so the sheet runs from the window's own
        // handler.
        frame.OnCommand(ID_AUTO_SWITCHING);
        QCOMPARE(env.PromptTexts(), QStringList{"Please set the auto switching interval."});
        QVERIFY(!frame.LogPane()->Text().contains("Start auto switching"));

        // OK with an interval: switching starts at once.
        WhenModalOpens<CVNTSettingDlg>([](CVNTSettingDlg* sheet) {
            auto* edit = qobject_cast<QLineEdit*>(sheet->SwitcherPage()->Control(kIntervalEdit));
            Type(edit, QStringLiteral("5"));
            QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
        });
        frame.OnCommand(ID_AUTO_SWITCHING);
        // The log lines end with "\r\n".
        QVERIFY(frame.LogPane()->Text().contains("Start auto switching at the interval of 5 seconds.\r\n"));
        QCOMPARE(CIni(ini.c_str()).ReadInt("Settings", "SwitchInterval", 0), 5);
        // QTRY because the first switch is logged only after the event loop has run.
        QTRY_VERIFY(frame.LogPane()->Text().contains("[Auto] Set 127.0.0."));
        QVERIFY(frame.Commands()->Main(ID_AUTO_SWITCHING)->isChecked());
        // A second command stops switching, and the log ends saying no proxy is in use.
        frame.OnCommand(ID_AUTO_SWITCHING);
        QVERIFY(frame.LogPane()->Text().endsWith("You are not using any proxies now.\r\n"));
    }

    // Every address the test would use points at a refusing port, so testing the list fails and
    // the window asks about the network; answering Yes opens the sheet on Misc, where the direct
    // radio is chosen and saved.
    void networkQuestionOpensTheMiscPage() {
        UiTestEnv env;
        RefusingPort refusing;
        env.settings.ProxyOption = 2;
        env.settings.ProxyDownload = "127.0.0.9:" + std::to_string(refusing.Port());
        env.settings.ProxyJudge = "http://127.0.0.9:" + std::to_string(refusing.Port()) + "/azenv.php";
        env.settings.VendorSite = "127.0.0.9:" + std::to_string(refusing.Port());
        env.WriteSettings();
        CMainFrame frame(env.Options());
        frame.show();
        frame.Model()->Paste("127.0.0.21:3128\n");
        // The same answer serves both questions: stop testing, and change the setting.
        env.SetDefaultAnswer(true);  // stop testing now, and change the setting
        int page = -1;
        WhenModalOpens<CVNTSettingDlg>([&](CVNTSettingDlg* sheet) {
            page = sheet->Tabs()->currentIndex();
            Click(qobject_cast<QAbstractButton*>(sheet->MiscPage()->Control(kDirectRadio)));
            QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
        });
        frame.OnCommand(ID_TEST_ALL);
        const std::string ini = env.DataFolderPath() + "VNT_Setting.ini";
        // The question comes only after testing has run into failures, hence the long wait.
        QTRY_VERIFY_WITH_TIMEOUT(page >= 0, 30000);
        QCOMPARE(page, int(CVNTSettingDlg::kMiscPage));
        QVERIFY(env.PromptTexts().contains("There may be problem in your network setting. You may need to set it using "
                                           "direct connection. Would you like to change it?"));
        QCOMPARE(CIni(ini.c_str()).ReadInt("Settings", "ProxyOption", -1), 0);
        QCOMPARE(frame.Settings().ProxyOption, 0);
        // Testing must end and the window return to idle after the setting changed.
        QTRY_COMPARE(frame.Busy().load(), int(kBusyIdle));
    }
};

QTEST_MAIN(SettingsTest)
#include "test_settings.moc"
