// "Update country data" as a user meets it: the File menu's command with its
// progress line and outcome, refused while a test runs; the data's date in
// About and in the "Proxy Filter" dialog (whose tree lists "Other (O1)"
// once); System Check's offer when the data is old.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

#include "ListService.h"
#include "common/BusyState.h"
#include "common/CommandIds.h"
#include "model/CountryTable.h"
#include "model/ListModel.h"
#include "support/LabServer.h"
#include "support/MmdbWriter.h"
#include "ui/UiTestEnv.h"
#include "ui/download/CountryDataUpdater.h"
#include "ui/filter/ProxyFilterDlg.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/LogPane.h"

namespace {
// Build stamp for every database the lab server hands out. The success message expects "built
// 2030-01-01", so the writer's date text must turn this stamp into that day. The refusal and
// System Check tests also rely on it being newer than the data in use.
constexpr std::uint64_t kYear2030 = 1893456000;  // 2030-01-01

std::string Database(std::uint64_t builtAt, const char* code) {
    MmdbWriter writer(MmdbWriter::Layout::kCountryCode, builtAt);
    writer.Add("198.51.100.0/24", code);
    return writer.Bytes();
}
}  // namespace

// Each test gets a fresh environment and a lab server on its own loopback address, both from init.
// A test calls MakeFrame itself, after anything it must place first, such as old shipped data.
// cleanup destroys the three in reverse order of creation.
class CountryDataTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<UiTestEnv> env;
    std::unique_ptr<LabServer> server;
    std::unique_ptr<CMainFrame> frame;

    void MakeFrame() {
        // The URL goes into the settings before they are written, so the window reads the lab
        // server's address when it starts.
        env->settings.CountryDataUrl = server->Url("/countries.mmdb");
        env->WriteSettings();
        frame = env->ShowWindow();
        QVERIFY(frame);
    }
    CProxyRecord* LoadOne() {
        // The queued No answers a prompt the import may raise. The address is imported as text,
        // and the first master record is returned, or nullptr when nothing was imported.
        env->QueueAnswer(false);
        frame->Model()->ImportProxies("198.51.100.7:8080", kImportText);
        return frame->List().master.empty() ? nullptr : frame->List().master.front();
    }
    void Serve(std::string body) {
        // A later Serve replaces the page, so each test decides whether the body is gzipped, raw
        // or damaged.
        LabReply reply;
        reply.contentType = "application/octet-stream";
        reply.body = std::move(body);
        server->SetPage("/countries.mmdb", reply);
    }
    void UpdateAndWait() {
        // Triggers the menu action, as a user would, rather than calling OnCommand. The wait needs
        // both the updater stopped and the busy state back to idle, so the outcome prompt and the
        // re-enabled commands have both happened.
        frame->Commands()->Main(ID_UPDATE_COUNTRY_DATA)->trigger();
        QTRY_VERIFY(!frame->CountryUpdater()->Running() && frame->Busy().load() == kBusyIdle);
    }

private slots:
    void init() {
        env = std::make_unique<UiTestEnv>();
        server = std::make_unique<LabServer>("127.0.0.63");
        QVERIFY(server->Start());
    }
    void cleanup() {
        frame.reset();
        server.reset();
        env.reset();
    }

    void aNewerDatabaseReplacesTheDataAndTheListShowsItsCountries() {
        MakeFrame();
        CProxyRecord* record = LoadOne();
        QVERIFY(record);
        QCOMPARE(CountryCodeText(record->country), std::string("DE"));
        const std::string newer = Database(kYear2030, "FR");
        Serve(CListService::Gzip(newer));
        env->ClearRecords();
        UpdateAndWait();
        // The data in use is dated today in this environment, which is why the expected text takes
        // the current time through CountryDataDateText.
        const QString done =
            QStringLiteral("Country data updated: built 2030-01-01 (the data in use was built %1).")
                .arg(QString::fromStdString(CountryDataDateText(std::time(nullptr))));
        QCOMPARE(env->PromptTexts(), QStringList({done}));
        QCOMPARE(ReadWholeFile(env->countryData.refreshed), newer);
        QCOMPARE(CountryCodeText(record->country), std::string("FR"));
        const QString log = frame->LogPane()->Text();
        // The log line must name the exact URL the settings were given, ending in CRLF.
        QVERIFY2(log.contains(QStringLiteral("Updating the country data from %1\r\n").arg(QString::fromStdString(server->Url("/countries.mmdb")))),
                 qPrintable(log));
        // The progress line ends in " MB" and is followed directly by the outcome line, so nothing
        // else is logged between the last progress step and the result.
        QVERIFY2(log.contains(QStringLiteral(" MB\r\n") + done + QStringLiteral("\r\n")), qPrintable(log));
        // The load command is enabled again once the update has ended.
        QVERIFY(frame->Commands()->Main(ID_LOAD_LIST)->isEnabled());
    }

    void theProgressLineIsRewrittenInPlace() {
        MakeFrame();
        CLogPane* log = frame->LogPane();
        // Ordinary text comes first, so the first progress line is added after it rather than
        // replacing it.
        log->Append(QStringLiteral("before\r\n"), true);
        log->SetProgressLine(QStringLiteral("1 of 3 MB\r\n"));
        log->SetProgressLine(QStringLiteral("2 of 3 MB\r\n"));
        log->Append(QStringLiteral("after\r\n"));
        log->SetProgressLine(QStringLiteral("again\r\n"));
        // The second progress line overwrote the first, because it was still the last line. After
        // "after" was appended, the next progress line was added as a new line instead of
        // overwriting "2 of 3 MB". Text() keeps CRLF; the widget's plain text shows LF only.
        QCOMPARE(log->Text(), QStringLiteral("before\r\n2 of 3 MB\r\nafter\r\nagain\r\n"));
        QCOMPARE(log->toPlainText(), QStringLiteral("before\n2 of 3 MB\nafter\nagain\n"));
    }

    void aDamagedDownloadLeavesTheDataAndTheListAsTheyWere() {
        MakeFrame();
        CProxyRecord* record = LoadOne();
        QVERIFY(record);
        const std::string newer = Database(kYear2030, "FR");
        // Sends the database raw and cut short by 30 bytes, so it cannot be read as a country
        // database.
        Serve(newer.substr(0, newer.size() - 30));
        env->ClearRecords();
        UpdateAndWait();
        QCOMPARE(env->PromptTexts().size(), qsizetype(1));
        QVERIFY2(env->PromptTexts()[0].startsWith(
                     "The country data was not updated: the download is not a country database"),
                 qPrintable(env->PromptTexts()[0]));
        // A failed check writes no refreshed file at all, and the record keeps the country it had.
        QVERIFY(!std::filesystem::exists(env->countryData.refreshed));
        QCOMPARE(CountryCodeText(record->country), std::string("DE"));
    }

    void refusedWhileATestRuns() {
        MakeFrame();
        Serve(Database(kYear2030, "FR"));
        // The busy state is set directly to stand for a running test. It is reset before the
        // checks, so cleanup finds the window idle.
        frame->Busy() = kBusyTesting;
        frame->OnCommand(ID_UPDATE_COUNTRY_DATA);
        QVERIFY(!frame->CountryUpdater()->Running());
        frame->Busy() = kBusyIdle;
        QCOMPARE(env->PromptTexts(),
                 QStringList({"Please wait until the test or the download has ended, then update the country data."}));
        // Refusal happens before any request, so the lab server counts none.
        QCOMPARE(server->RequestCount("/countries.mmdb"), 0);
    }

    void aboutAndTheFilterDialogShowTheDataDate() {
        MakeFrame();
        LoadOne();
        // The same line must appear in About and in the filter dialog's data label.
        const QString line = QStringLiteral("Country data: %1 (MMDB)")
                                 .arg(QString::fromStdString(CountryDataDateText(std::time(nullptr))));
        frame->OnCommand(ID_APP_ABOUT);
        QVERIFY2(env->PromptTexts().last().contains(line + "\nShipped country data: ip-location-db"),
                 qPrintable(env->PromptTexts().last()));
        QVERIFY(env->PromptTexts().last().contains("CC BY 4.0"));

        QString shown;
        qsizetype otherEntries = -1;
        // The filter dialog is modal, so OnCommand blocks. This zero-delay timer runs inside its
        // event loop: it reads the label only if visible, counts "Other (O1)" items at any depth
        // of the tree, then cancels.
        QTimer::singleShot(0, [&shown, &otherEntries] {
            auto* dialog = qobject_cast<CProxyFilterDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shown = dialog->DataLabel()->isVisible() ? dialog->DataLabel()->text() : QString();
            otherEntries = dialog->Tree()->findItems(QStringLiteral("Other (O1)"), Qt::MatchExactly | Qt::MatchRecursive).size();
            dialog->CancelButton()->click();
        });
        // A second timer cancels the dialog if it is still open after 200 ms, so a missed first
        // look cannot leave OnCommand blocked.
        QTimer::singleShot(200, [] {
            if (auto* dialog = qobject_cast<CProxyFilterDlg*>(QApplication::activeModalWidget()))
                dialog->CancelButton()->click();
        });
        frame->OnCommand(ID_FILTER);
        QCOMPARE(shown, line);
        QCOMPARE(otherEntries, qsizetype(1));
    }

    void systemCheckOffersTheUpdateWhenTheDataIsOld() {
        // Data of 2020 only: more than six months old.
        MmdbWriter old(MmdbWriter::Layout::kCountryCode, 1577836800);
        old.Add("198.51.100.0/24", "DE");
        // The old data is written as the shipped file before MakeFrame, so the window starts with
        // it.
        QVERIFY(old.WriteTo(env->countryData.shipped));
        MakeFrame();
        Serve(Database(kYear2030, "FR"));
        frame->Settings().MaxThread = 10;
        const QString question = QStringLiteral(
            "The country data is from 2020-01-01, more than six months old: the countries of proxies may be "
            "wrong.\r\n\r\nDo you want to update the country data now?");
        env->ClearRecords();
        // The No refuses the offered update: the question is asked, but no request reaches the
        // server.
        env->QueueAnswer(false);
        // The session's facts and the open-file limit come in System Check's
        // own dialog, the question about the data after it.
        QVERIFY(SystemCheckText(*frame).contains("Nothing to do."));
        QCOMPARE(env->PromptTexts(), QStringList({question}));
        QCOMPARE(server->RequestCount("/countries.mmdb"), 0);

        env->ClearRecords();
        // With Yes, System Check starts the update, which fetches the page once and stores the
        // refreshed file.
        env->QueueAnswer(true);
        SystemCheckText(*frame);
        QTRY_VERIFY(!frame->CountryUpdater()->Running() && frame->Busy().load() == kBusyIdle);
        QCOMPARE(server->RequestCount("/countries.mmdb"), 1);
        QTRY_VERIFY(std::filesystem::exists(env->countryData.refreshed));

        // Newer data now: System Check asks nothing about it.
        env->ClearRecords();
        // Once the refreshed 2030 data is in use, System Check still produces text but raises no
        // prompt.
        QVERIFY(!SystemCheckText(*frame).isEmpty());
        QCOMPARE(env->PromptTexts(), QStringList());
    }
};

QTEST_MAIN(CountryDataTest)
#include "test_countrydata.moc"
