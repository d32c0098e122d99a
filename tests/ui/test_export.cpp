// Getting results out of the window: the "Export Lists" dialog driven through
// its widgets, the file it writes, and the clipboard copy.

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "common/CommandIds.h"
#include "formats/SaveListRules.h"
#include "model/ListModel.h"
#include "probes/TestRun.h"
#include "support/ExportExample.h"
#include "support/TempDir.h"
#include "ui/UiTestEnv.h"
#include "ui/export/SaveListDlg.h"
#include "ui/export/TextPreview.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/LogPane.h"
#include "ui/list/QuickList.h"

namespace {

std::unique_ptr<CProxyRecord> Record(const char* ip, const char* port, int status, int anonymity, int latency) {
    // The record is built on its own and then handed to the list through Append.
    auto r = std::make_unique<CProxyRecord>();
    r->SetIp(ip);
    r->SetPort(port);
    r->status = status;
    r->anonymity = anonymity;
    r->latency = latency;
    return r;
}

}  // namespace

// chosenFolder is what the injected folder chooser returns, and an empty value stands for a
// cancel. lastFolderTitle and lastStartFolder record what the chooser was asked with, for the
// Browse test.
class ExportTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<UiTestEnv> env;
    std::unique_ptr<TempDir> out;
    std::unique_ptr<CMainFrame> frame;
    QString chosenFolder;

    // The settings of the worked example: levels 1 and 2 with speeds, a
    // result file in folders that do not exist yet.
    void MakeFrame() {
        env->settings.SaveLevel1 = 1;
        env->settings.SaveLevel2 = 1;
        env->settings.SaveLevel3 = 0;
        env->settings.SaveSSL = 0;
        env->settings.SaveUnchecked = 0;
        env->settings.SaveTimeout = 0;
        env->settings.SaveDelay = 1;
        env->settings.SaveNoTitle = 0;
        env->settings.Timeout = 5;
        env->settings.MaxThread = 20;
        // The result file lies two folders deep in folders that do not exist yet, so Save must
        // create them.
        env->settings.SaveFilePath = out->File("results/today/proxy.txt");
        env->WriteSettings();
        MainFrameOptions options = env->Options();
        // Replaces the real folder dialog: the title and start folder are recorded, and
        // chosenFolder is returned.
        options.chooseFolder = [this](const QString& title, const QString& startFolder) {
            lastFolderTitle = title;
            lastStartFolder = startFolder;
            return chosenFolder;
        };
        frame = env->ShowWindow(options);
        QVERIFY(frame);
    }

    void AddExampleList() {
        CProxyList& list = frame->List();
        // Three good records: levels 1, 2 and 1, at 812, 2345 and 1500 ms. With speeds on, these
        // appear in the preview as 0.8S, 2.3S and 1.5S, in seconds with one decimal.
        list.Append(Record("1.2.3.4", "8080", kStatusGood, 1, 812));
        list.Append(Record("5.6.7.8", "3128", kStatusGood, 2, 2345));
        list.Append(Record("9.9.9.9", "80", kStatusGood, 1, 1500));
        // The test time is fixed to the example's time, so the title the export writes matches
        // kExportExample byte for byte.
        list.lastTestTime = kExportExampleTime;
        // Refreshes the view from the list, so the dialog and Export All see all three records.
        frame->Model()->ShowAllRefresh();
    }

    // Runs a command that opens the export dialog and hands the dialog to
    // body; the dialog is closed with Exit afterwards unless body closed it.
    // Returns whether a dialog opened.
    bool WithDialog(int command, const std::function<void(CSaveListDlg&)>& body) {
        bool opened = false;
        // The timer has the frame as context and fires when the event loop runs, which is inside
        // the modal loop OnCommand starts. If no export dialog is the active modal widget, body is
        // not called and opened stays false.
        QTimer::singleShot(0, frame.get(), [&] {
            auto* dialog = qobject_cast<CSaveListDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened = true;
            body(*dialog);
            if (dialog->isVisible()) dialog->ExitButton()->click();
        });
        frame->OnCommand(command);
        return opened;
    }

    void SelectRows(std::initializer_list<int> rows) {
        CQuickList* view = frame->ListView();
        // The given order does not decide export order: the selected-export test selects 2 then 0
        // and still gets list order.
        view->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QString lastFolderTitle;
    QString lastStartFolder;

private slots:
    void init() {
        env = std::make_unique<UiTestEnv>();
        out = std::make_unique<TempDir>("vantor-export-ui");
        // Every test starts with the chooser answering empty, which stands for a cancel.
        chosenFolder.clear();
        lastFolderTitle.clear();
    }
    void cleanup() {
        frame.reset();
        out.reset();
        env.reset();
    }

    void saveWritesTheWorkedExampleIntoNewFoldersAndOpensIt() {
        MakeFrame();
        AddExampleList();
        const std::string path = out->File("results/today/proxy.txt");
        // The checked boxes follow the settings written by MakeFrame. Country is off and disabled,
        // Google is hidden, and the path box holds the saved path.
        const bool opened = WithDialog(ID_EXPORT_ALL, [&](CSaveListDlg& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Export Lists"));
            QVERIFY(d.Option("level 1")->isChecked());
            QVERIFY(d.Option("level 2")->isChecked());
            QVERIFY(!d.Option("level 3")->isChecked());
            QVERIFY(d.Option("speed")->isChecked());
            QVERIFY(!d.Option("country")->isChecked());
            QVERIFY(!d.Option("country")->isEnabled());
            QVERIFY(!d.Option("google")->isVisible());
            QVERIFY(!d.Option("unchecked")->isChecked());
            QCOMPARE(d.TotalBox()->text(), QStringLiteral("3"));
            QCOMPARE(d.PathEdit()->text(), QString::fromStdString(path));
            QTest::mouseClick(d.SaveButton(), Qt::LeftButton);
            QCOMPARE(ReadWholeFile(path), std::string(kExportExample));
            // The dialog stays open after a save.
            QVERIFY(d.isVisible());
        });
        QVERIFY(opened);
        // The written file is opened exactly once, and the save raises no prompt.
        QCOMPARE(env->Opened(), std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path))});
        QVERIFY(env->Prompts().empty());
        // Export All took the whole view list.
        QCOMPARE(frame->List().exportList, frame->List().view);
    }

    void optionClicksRebuildTheText() {
        MakeFrame();
        AddExampleList();
        QVERIFY(WithDialog(ID_EXPORT_ALL, [&](CSaveListDlg& d) {
            QTest::mouseClick(d.Option("no title"), Qt::LeftButton);
            // With the title off, only the three lines remain. Then speed off drops each "#x.xS"
            // suffix, and level 1 off leaves only the level-2 record, so the total reads 1.
            QCOMPARE(d.PreviewBytes(), std::string("1.2.3.4:8080#0.8S\r\n9.9.9.9:80#1.5S\r\n5.6.7.8:3128#2.3S\r\n"));
            QTest::mouseClick(d.Option("speed"), Qt::LeftButton);
            QCOMPARE(d.PreviewBytes(), std::string("1.2.3.4:8080\r\n9.9.9.9:80\r\n5.6.7.8:3128\r\n"));
            QTest::mouseClick(d.Option("level 1"), Qt::LeftButton);
            QCOMPARE(d.PreviewBytes(), std::string("5.6.7.8:3128\r\n"));
            QCOMPARE(d.TotalBox()->text(), QStringLiteral("1"));
            // The box shows the same lines.
            QCOMPARE(d.Preview()->View()->LineCount(), 2);
            QCOMPARE(d.Preview()->View()->Line(0), QStringLiteral("5.6.7.8:3128"));
            QCOMPARE(d.Preview()->View()->Line(1), QString());
        }));
    }

    void anEditedPreviewIsWrittenAsShown() {
        MakeFrame();
        AddExampleList();
        const std::string path = out->File("results/today/proxy.txt");
        QVERIFY(WithDialog(ID_EXPORT_ALL, [&](CSaveListDlg& d) {
            QTest::mouseClick(d.Option("no title"), Qt::LeftButton);
            // Typing where the second line starts opens the editor there.
            CTextView* view = d.Preview()->View();
            const int lineHeight = view->fontMetrics().lineSpacing();
            // Clicks half a line into the second line. The typed "#" opens the editor there and
            // lands at the start of that line.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(1, lineHeight + lineHeight / 2));
            QTest::keyClicks(view, "#");
            QPlainTextEdit* editor = d.Preview()->Edit();
            QVERIFY(editor->isVisible());
            editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, "7.7.7.7:1");
            QTest::mouseClick(d.SaveButton(), Qt::LeftButton);
        }));
        // The appended text is saved as typed, with no CRLF added after it.
        QCOMPARE(ReadWholeFile(path),
                 std::string("1.2.3.4:8080#0.8S\r\n#9.9.9.9:80#1.5S\r\n5.6.7.8:3128#2.3S\r\n7.7.7.7:1"));
    }

    void saveRefusalsLeaveTheDialogOpenWithTheSettingsStored() {
        MakeFrame();
        AddExampleList();
        QVERIFY(WithDialog(ID_EXPORT_ALL, [&](CSaveListDlg& d) {
            // Four saves, with the prompts checked in order below. A bare file name gives
            // kExportNoFolder and an empty path gives kExportEmptyText. A folder path gives
            // kExportCannotCreate. A valid path with the preview emptied gives kExportEmptyText.
            d.PathEdit()->setText(QStringLiteral("proxy.txt"));
            QTest::mouseClick(d.SaveButton(), Qt::LeftButton);
            d.PathEdit()->setText(QString());
            QTest::mouseClick(d.SaveButton(), Qt::LeftButton);
            d.PathEdit()->setText(QString::fromStdString(out->Path()));  // a folder, not a file
            QTest::mouseClick(d.SaveButton(), Qt::LeftButton);
            d.PathEdit()->setText(QString::fromStdString(out->File("p.txt")));
            d.Preview()->SelectAll();
            QTest::keyClick(d.Preview()->View(), Qt::Key_Delete);
            QTest::mouseClick(d.SaveButton(), Qt::LeftButton);
            QVERIFY(d.isVisible());
        }));
        QCOMPARE(env->PromptTexts(), QStringList({kExportNoFolder, kExportEmptyText, kExportCannotCreate, kExportEmptyText}));
        QVERIFY(env->Opened().empty());
        // No refused save creates a file or opens anything.
        QVERIFY(!QFile::exists(QString::fromStdString(out->File("p.txt"))));
        // Settings are stored before the checks, and again by Exit.
        const CSettings stored = LoadSettings(DataFolder() + "VNT_Setting.ini", 110, "/opt/vantor");
        // The last path typed is stored even though its save was refused, since settings are
        // stored before the checks.
        QCOMPARE(stored.SaveFilePath, out->File("p.txt"));
    }

    void exitRemembersTheOptions() {
        MakeFrame();
        AddExampleList();
        QVERIFY(WithDialog(ID_EXPORT_ALL, [&](CSaveListDlg& d) {
            QTest::mouseClick(d.Option("level 3"), Qt::LeftButton);
            QTest::mouseClick(d.Option("no title"), Qt::LeftButton);
            QTest::mouseClick(d.Option("level 1"), Qt::LeftButton);
            d.PathEdit()->setText(QStringLiteral("/tmp/elsewhere/list.txt"));
        }));
        // Exit alone, with no save, stores the changed options and path; the dialog opened again
        // shows them.
        const CSettings stored = LoadSettings(DataFolder() + "VNT_Setting.ini", 110, "/opt/vantor");
        QCOMPARE(stored.SaveLevel1, 0);
        QCOMPARE(stored.SaveLevel3, 1);
        QCOMPARE(stored.SaveNoTitle, 1);
        QCOMPARE(stored.SaveCountry, 0);
        QCOMPARE(stored.SaveFilePath, std::string("/tmp/elsewhere/list.txt"));
        QVERIFY(WithDialog(ID_EXPORT_ALL, [&](CSaveListDlg& d) {
            QVERIFY(!d.Option("level 1")->isChecked());
            QVERIFY(d.Option("level 3")->isChecked());
            QCOMPARE(d.PathEdit()->text(), QStringLiteral("/tmp/elsewhere/list.txt"));
        }));
    }

    void ctrlAAnywhereInTheDialogSelectsThePreview() {
        MakeFrame();
        AddExampleList();
        QVERIFY(WithDialog(ID_EXPORT_ALL, [&](CSaveListDlg& d) {
            QVERIFY(QTest::qWaitForWindowActive(&d));
            // Focus is on a checkbox, not the preview, yet Ctrl+A selects the whole preview text.
            // The text is read back without CR characters.
            d.Option("speed")->setFocus();
            QTRY_VERIFY(d.Option("speed")->hasFocus());
            QVERIFY(d.Preview()->SelectedText().isEmpty());
            QTest::keyClick(d.Option("speed"), Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(d.Preview()->SelectedText(), QString::fromLatin1(kExportExample).remove(QLatin1Char('\r')));
            // The same in the editor once the text is being changed.
            d.Preview()->Edit()->moveCursor(QTextCursor::End);
            QVERIFY(d.Preview()->SelectedText().isEmpty());
            d.Option("speed")->setFocus();
            QTest::keyClick(d.Option("speed"), Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(d.Preview()->SelectedText(), QString::fromLatin1(kExportExample).remove(QLatin1Char('\r')));
        }));
    }

    void browsePicksAFolderAndRefusesAPathWithoutOne() {
        MakeFrame();
        AddExampleList();
        QVERIFY(WithDialog(ID_EXPORT_ALL, [&](CSaveListDlg& d) {
            // The chosen folder is joined with the file name of the current path, proxy.txt.
            chosenFolder = QString::fromStdString(out->Path());
            QTest::mouseClick(d.BrowseButton(), Qt::LeftButton);
            QCOMPARE(lastFolderTitle, QStringLiteral("Please select the output folder"));
            // Browse starts where the export last went, never in the program's folder.
            QCOMPARE(lastStartFolder, QString::fromStdString(out->File("results/today")));
            QCOMPARE(d.PathEdit()->text(), QString::fromStdString(out->Path() + "/proxy.txt"));
            // An empty answer leaves the path as it was, with no prompt.
            chosenFolder.clear();  // cancelled
            QTest::mouseClick(d.BrowseButton(), Qt::LeftButton);
            QCOMPARE(d.PathEdit()->text(), QString::fromStdString(out->Path() + "/proxy.txt"));
            // A folder name without a path is refused: the path stays, and kExportNoFolder is the
            // only prompt of the whole test.
            chosenFolder = QStringLiteral("nofolder");
            QTest::mouseClick(d.BrowseButton(), Qt::LeftButton);
            QCOMPARE(d.PathEdit()->text(), QString::fromStdString(out->Path() + "/proxy.txt"));
        }));
        QCOMPARE(env->PromptTexts(), QStringList({kExportNoFolder}));
    }

    void exportSelectedTakesTheSelectedRowsInOrder() {
        MakeFrame();
        CProxyList& list = frame->List();
        list.Append(Record("1.1.1.1", "1", kStatusUnknown, kNotKnown, kNotKnown));
        list.Append(Record("2.2.2.2", "2", kStatusUnknown, kNotKnown, kNotKnown));
        list.Append(Record("3.3.3.3", "3", kStatusUnknown, kNotKnown, kNotKnown));
        frame->Model()->ShowAllRefresh();
        // No selection: nothing opens.
        QVERIFY(!WithDialog(ID_EXPORT_SELECTED, [](CSaveListDlg&) {}));
        SelectRows({2, 0});
        QVERIFY(WithDialog(ID_EXPORT_SELECTED, [&](CSaveListDlg& d) {
            // An untested first record turns "unchecked" on.
            QVERIFY(d.Option("unchecked")->isChecked());
            QTest::mouseClick(d.Option("no title"), Qt::LeftButton);
            QCOMPARE(d.PreviewBytes(), std::string("1.1.1.1:1\r\n3.3.3.3:3\r\n"));
            QCOMPARE(d.TotalBox()->text(), QStringLiteral("2"));
        }));
        QCOMPARE(frame->List().exportList.size(), size_t(2));
    }

    void commandStatesAndContextMenu() {
        MakeFrame();
        CCommandTable* c = frame->Commands();
        frame->UpdateCommandStates();
        QVERIFY(c->Main(ID_EXPORT_ALL)->isEnabled());
        // While a test runs, Export All is disabled, but Copy and Export Selected stay enabled in
        // every action that carries them.
        frame->Busy() = kBusyTesting;
        frame->UpdateCommandStates();
        QVERIFY(!c->Main(ID_EXPORT_ALL)->isEnabled());
        for (int id : {ID_COPY, ID_EXPORT_SELECTED})
            for (QAction* a : c->All(id)) QVERIFY(a->isEnabled());
        // Export All is refused while busy even when asked directly.
        QVERIFY(!WithDialog(ID_EXPORT_ALL, [](CSaveListDlg&) {}));
        frame->Busy() = kBusyIdle;
        QStringList labels;
        // Context menu entries are found by the command id in each action's data, not by their
        // position.
        for (QAction* a : frame->ContextMenu()->actions()) {
            if (a->data().toInt() == ID_COPY || a->data().toInt() == ID_EXPORT_SELECTED) labels << a->text();
        }
        QCOMPARE(labels, QStringList({"Copy them to the clipboard", "Export the select proxies"}));
        QCOMPARE(c->Main(ID_COPY)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(c->Main(ID_EXPORT_ALL)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    }

    void copyPutsTheSelectedAddressesOnTheClipboard() {
        MakeFrame();
        CProxyList& list = frame->List();
        for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"})
            list.Append(Record(ip, "8080", kStatusUnknown, kNotKnown, kNotKnown));
        frame->Model()->ShowAllRefresh();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        const QString logBefore = frame->LogPane()->Text();
        // With no selection, Copy leaves both the clipboard and the log untouched.
        frame->OnCommand(ID_COPY);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(frame->LogPane()->Text(), logBefore);
        SelectRows({3, 0, 2});
        frame->OnCommand(ID_COPY);
        // Rows 3, 0 and 2 are copied in list order, joined by CRLF with none after the last. One
        // log line gives the count.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("10.0.0.1:8080\r\n10.0.0.3:8080\r\n10.0.0.4:8080"));
        QCOMPARE(frame->LogPane()->Text(), logBefore + QStringLiteral("Copy 3 proxies into the clipboard.\r\n"));
    }
};

QTEST_MAIN(ExportTest)
#include "test_export.moc"
