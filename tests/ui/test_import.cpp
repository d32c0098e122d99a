// The kind of an imported proxy through the window's commands: Load List
// and Paste offer the kind of the addresses written without a scheme and
// remember the choice in the settings file; Add takes the scheme forms and
// never asks; duplicates are the same address, port and kind.

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "common/BusyState.h"
#include "common/CommandIds.h"
#include "model/ListModel.h"
#include "support/ListdProcess.h"
#include "support/TempDir.h"
#include "ui/UiTestEnv.h"
#include "ui/download/FinishDownloadDlg.h"
#include "ui/frame/LogPane.h"
#include "ui/list/AddProxyDlg.h"
#include "ui/list/ImportKindDlg.h"

namespace {

QStringList KindsAndAddresses(CMainFrame& frame) {
    QStringList out;
    for (const CProxyRecord* r : frame.List().master)
        out << QString::fromStdString(std::string(ProxyKindName(r->kind)) + " " + r->AddressText());
    out.sort();
    return out;
}

// What the kind dialog showed before the test answered it.
struct Offer {
    bool seen = false;
    QString question;
    QString checked;
};

// Answers the next "Kind of proxy" dialog: picks kind (nullopt: Enter on
// what is offered), or cancels.
void AnswerKindDialog(Offer& offer, std::optional<ProxyKind> kind, bool cancel = false) {
    OnNextDialog<CImportKindDlg>(
        [&offer, kind, cancel](CImportKindDlg* d) {
            offer.question = d->findChild<QLabel*>()->text();
            for (QRadioButton* b : d->findChildren<QRadioButton*>())
                if (b->isChecked()) offer.checked = b->text();
            if (cancel) {
                d->reject();
            } else if (kind) {
                d->Button(*kind)->click();
                d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            } else {
                QTest::keyClick(d, Qt::Key_Return);
            }
        },
        &offer.seen);
}

// Rejects any kind dialog that comes up while it lives, and remembers that
// one did: a command that must not ask then fails instead of hanging.
class NoKindDialog {
public:
    NoKindDialog() {
        timer_.callOnTimeout([this] {
            if (auto* d = qobject_cast<CImportKindDlg*>(QApplication::activeModalWidget())) {
                shown = true;
                d->reject();
            }
        });
        timer_.start(10);
    }
    bool shown = false;

private:
    QTimer timer_;
};

}  // namespace

class ImportTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<UiTestEnv> env;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<TempDir> files;
    QString chosenFile;

    // The window with the real kind dialog and a file dialog that answers chosenFile.
    void MakeFrame() {
        MainFrameOptions options = env->Options();
        options.chooseImportKind = nullptr;
        options.chooseListFile = [this](const QString&) { return chosenFile; };
        env->SetDefaultAnswer(false);  // no test after a load
        frame = env->ShowWindow(options);
        QVERIFY(frame);
    }
    std::string SavedImportKind() {
        return LoadSettings(env->DataFolderPath() + "VNT_Setting.ini", OsVersionCode(), ProgramFolder()).ImportKind;
    }
    void Paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        frame->OnCommand(ID_PASTE);
    }

private slots:
    void init() {
        env = std::make_unique<UiTestEnv>();
        files = std::make_unique<TempDir>("vantor-ui-import");
    }
    void cleanup() {
        frame.reset();
        files.reset();
        env.reset();
    }

    // Load List asks once for the kind of its bare addresses, the remembered
    // HTTP first; the choice goes to the bare ones only and is saved.
    // Paste then offers the new kind, which Enter takes.
    void loadAndPasteOfferTheKindOfBareAddresses() {
        MakeFrame();
        chosenFile = QString::fromStdString(files->File("mixed.txt"));
        WriteWholeFile(files->File("mixed.txt"), "socks4://10.0.0.1:1080\n10.0.0.2:3128\nhttp://10.0.0.3:80\n10.0.0.4:8080\n");
        Offer offer;
        AnswerKindDialog(offer, ProxyKind::kSocks5);
        frame->OnCommand(ID_LOAD_LIST);
        QVERIFY(offer.seen);
        QCOMPARE(offer.checked, QStringLiteral("HTTP"));
        QVERIFY2(offer.question.startsWith("2 addresses have no scheme"), qPrintable(offer.question));
        QCOMPARE(KindsAndAddresses(*frame), QStringList({"HTTP 10.0.0.3:80", "SOCKS4 10.0.0.1:1080",
                                                         "SOCKS5 10.0.0.2:3128", "SOCKS5 10.0.0.4:8080"}));
        QCOMPARE(SavedImportKind(), std::string("SOCKS5"));
        QVERIFY(frame->LogPane()->Text().contains("Loaded 4 proxies from " + chosenFile + "\r\n"));

        AnswerKindDialog(offer, std::nullopt);
        Paste("see 10.0.0.5:81");
        QVERIFY(offer.seen);
        QCOMPARE(offer.checked, QStringLiteral("SOCKS5"));
        QVERIFY2(offer.question.startsWith("1 address has no scheme"), qPrintable(offer.question));
        QVERIFY(KindsAndAddresses(*frame).contains("SOCKS5 10.0.0.5:81"));

        AnswerKindDialog(offer, ProxyKind::kDetect);
        Paste("10.0.0.6:82");
        QVERIFY(offer.seen);
        QVERIFY(KindsAndAddresses(*frame).contains("Detect 10.0.0.6:82"));
        QCOMPARE(SavedImportKind(), std::string("Detect"));
    }

    // Addresses that all carry their scheme leave nothing to ask; a
    // cancelled question adds nothing and asks nothing more.
    void noQuestionWithoutBareAddressesAndCancelAddsNothing() {
        MakeFrame();
        {
            NoKindDialog none;
            Paste("socks5://10.0.1.1:1080 SOCKS4A://10.0.1.2:1080 http://10.0.1.3:3128");
            QVERIFY(!none.shown);
        }
        QCOMPARE(KindsAndAddresses(*frame),
                 QStringList({"HTTP 10.0.1.3:3128", "SOCKS4 10.0.1.2:1080", "SOCKS5 10.0.1.1:1080"}));
        QCOMPARE(env->PromptTexts(), QStringList({"Would you like to test the proxy list now?"}));

        env->ClearRecords();
        const QString logBefore = frame->LogPane()->Text();
        Offer offer;
        AnswerKindDialog(offer, std::nullopt, true);
        chosenFile = QString::fromStdString(files->File("bare.txt"));
        WriteWholeFile(files->File("bare.txt"), "10.0.1.4:80\nsocks5://10.0.1.5:1080\n");
        frame->OnCommand(ID_LOAD_LIST);
        QVERIFY(offer.seen);
        QCOMPARE(frame->List().master.size(), size_t(3));
        QCOMPARE(env->PromptTexts(), QStringList());
        QCOMPARE(frame->LogPane()->Text(), logBefore);
        QCOMPARE(SavedImportKind(), std::string("HTTP"));
    }

    // Edit -> Add takes every scheme form in the IP field, alone or with
    // the port, gives a bare address the remembered kind without asking;
    // Delete duplicates then keeps one proxy per address, port and kind.
    void addTakesTheSchemeFormsAndDuplicatesAreOfOneKind() {
        env->settings.ImportKind = "SOCKS4";
        env->WriteSettings();
        MakeFrame();
        struct Typed {
            const char* ip;
            const char* port;
        } typed[] = {
            {"socks5://10.0.2.1", "1080"},  {"socks4a://10.0.2.2:1080", ""}, {"http://10.0.2.3", "8080"},
            {"10.0.2.4", "1080"},           {"SOCKS5://10.0.2.1:1080", ""},  {"10.0.2.1:1080", ""},
            {"socks4://10.0.2.4", "1080"},
        };
        NoKindDialog none;
        for (const Typed& t : typed) {
            bool seen = false;
            OnNextDialog<CAddProxyDlg>(
                [t](CAddProxyDlg* d) {
                    d->IpEdit()->setText(t.ip);
                    d->PortEdit()->setText(t.port);
                    d->accept();
                },
                &seen);
            frame->OnCommand(ID_ADD);
            QVERIFY2(seen, t.ip);
        }
        QVERIFY(!none.shown);
        QCOMPARE(env->PromptTexts(), QStringList());
        QCOMPARE(frame->List().master.size(), std::size(typed));
        frame->OnCommand(ID_DELETE_DUPLICATES);
        QCOMPARE(KindsAndAddresses(*frame), QStringList({"HTTP 10.0.2.3:8080", "SOCKS4 10.0.2.1:1080",
                                                         "SOCKS4 10.0.2.2:1080", "SOCKS4 10.0.2.4:1080",
                                                         "SOCKS5 10.0.2.1:1080"}));
        QVERIFY(frame->LogPane()->Text().contains("Removed 2 duplicate proxies from the list.\r\n"));
    }

    // A list downloaded from the list service (the real program) keeps the
    // kinds its operator wrote; a bare address there is HTTP and nothing is
    // asked, whatever Load List would make of it.
    void downloadedListsKeepTheirKindsWithoutAsking() {
        TempDir lists("vantor-kind-lists");
        QVERIFY(WriteWholeFile(lists.File("normal.txt"),
                               "socks5://127.0.8.1:1080\r\n127.0.8.2:3128\r\nsocks4://127.0.8.3:1080\r\n"));
        ListdProcess listd;
        QVERIFY2(listd.Start({"--lists", lists.Path(), "--listen", "127.0.0.9:0"}), listd.Output().c_str());
        env->settings.VendorSite = listd.Site();
        env->settings.AskAutoEmpty = 0;
        env->settings.ImportKind = "SOCKS4";
        env->WriteSettings();
        MainFrameOptions options = env->Options();
        int asked = 0;
        options.chooseImportKind = [&asked](int, ProxyKind remembered) {
            ++asked;
            return std::optional<ProxyKind>(remembered);
        };
        options.downloadPause = std::chrono::milliseconds(0);
        frame = env->ShowWindow(options);
        QVERIFY(frame);
        QTimer finish;
        connect(&finish, &QTimer::timeout, this, [] {
            if (auto* d = qobject_cast<CFinishDownloadDlg*>(QApplication::activeModalWidget())) d->NoButton()->click();
        });
        finish.start(20);
        frame->OnCommand(ID_DOWNLOAD_NORMAL);
        QTRY_COMPARE_WITH_TIMEOUT(frame->List().master.size(), size_t(3), 20000);
        QCOMPARE(KindsAndAddresses(*frame),
                 QStringList({"HTTP 127.0.8.2:3128", "SOCKS4 127.0.8.3:1080", "SOCKS5 127.0.8.1:1080"}));
        QCOMPARE(asked, 0);
        QTRY_COMPARE_WITH_TIMEOUT(frame->Busy().load(), int(kBusyIdle), 20000);
    }
};

QTEST_MAIN(ImportTest)
#include "test_import.moc"
