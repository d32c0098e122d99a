// The country filter as a user meets it: the bar's texts and click rules,
// the "Proxy Filter" dialog's tree and buttons, the filtered view; and the
// system check's two outcomes.
#include <sys/resource.h>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "common/CommandIds.h"
#include "model/CountryTable.h"
#include "platform/DescriptorLimit.h"
#include "probes/TestRun.h"
#include "support/TempDir.h"
#include "ui/UiTestEnv.h"
#include "ui/filter/FilterBar.h"
#include "ui/filter/ProxyFilterDlg.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/FrameClient.h"
#include "ui/help/HelpWindow.h"
#include "ui/help/SysWarningDlg.h"
#include "ui/list/QuickList.h"

namespace {

const QString kShowAllText = QStringLiteral("Show all the proxies in the list. Click here to filter the proxy list.");

// Presses the space bar on an item, as a user toggles its check box.
void ToggleWithSpace(QTreeWidget* tree, QTreeWidgetItem* item) {
    // Making the item current first is what lets the space key act on it rather than on whatever
    // item already holds focus; the tree must be shown for the key to reach it.
    tree->setCurrentItem(item);
    QTest::keyClick(tree, Qt::Key_Space);
}

// Only column 0 carries a check box, and a partially checked item counts as not checked, so a true
// result means exactly Qt::Checked.
bool Checked(QTreeWidgetItem* item) { return item->checkState(0) == Qt::Checked; }

}  // namespace

// Each slot gets a fresh environment and temp folder from init; cleanup releases the frame before
// the environment that showed it.
class FilterTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<UiTestEnv> env;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<TempDir> files;

    // A failing QVERIFY here returns only from this helper, not from the calling slot, so the slot
    // goes on with a null frame.
    void MakeFrame() {
        frame = env->ShowWindow();
        QVERIFY(frame);
    }
    // The point (40, 10) lies inside the bar's 28-pixel height and well left of the edit box,
    // which starts 73 pixels from the right edge.
    void ClickBar() { QTest::mouseClick(frame->FilterBar(), Qt::LeftButton, {}, QPoint(40, 10)); }
    // Seven proxies: two German, one French, one Japanese, one never looked
    // up, one without a known country, one "Unknown".
    void LoadSeven() {
        const std::string path = files->File("seven.txt");
        std::string text;
        for (int i = 1; i <= 7; ++i) text += "10.0.0." + std::to_string(i) + ":80\n";
        WriteWholeFile(path, text);
        env->QueueAnswer(false);
        frame->LoadListFrom(QString::fromStdString(path));
        // Entries follow the last digit of the address: record 1 DE, 2 FR, 3 JP, 4 gets -2, 5 gets
        // -1, 6 gets 0, 7 DE, as in the comment above.
        const int countries[] = {CountryIdByCode("DE"), CountryIdByCode("FR"), CountryIdByCode("JP"), -2, -1, 0,
                                 CountryIdByCode("DE")};
        // The size check comes before the loop, so each record has an entry in countries.
        QCOMPARE(frame->List().master.size(), size_t(7));
        for (CProxyRecord* r : frame->List().master) r->country = countries[r->ip[7] - '1'];
    }
    // Sorting makes the comparisons independent of the order in which the view holds records.
    QStringList ViewAddresses() {
        QStringList out;
        for (const CProxyRecord* r : frame->List().view) out << QString::fromStdString(r->AddressText());
        out.sort();
        return out;
    }
    std::vector<int> SavedFlags() {
        // Reading the settings file back from disk checks what was saved, not only what the frame
        // holds in memory.
        return LoadSettings(env->DataFolderPath() + "VNT_Setting.ini", 110, "/p").ConntryFilters;
    }

private slots:
    void init() {
        env = std::make_unique<UiTestEnv>();
        files = std::make_unique<TempDir>("vantor-filter");
    }
    void cleanup() {
        frame.reset();
        env.reset();
        files.reset();
    }

    void theBarsTextsAndLook() {
        MakeFrame();
        CFilterBar* bar = frame->FilterBar();
        // With no list loaded the bar has its own text; kShowAllText appears only once LoadSeven
        // has put records in.
        QCOMPARE(bar->Text(), QStringLiteral("Filters: Show all the country"));
        QCOMPARE(bar->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(bar->geometry(), QRect(0, 43, frame->Client()->width(), 28));
        // For a bar 500 pixels wide the box runs from (427, 3) to (495, 24).
        QCOMPARE(bar->EditBoxRect(), QRect(QPoint(bar->width() - 73, 3), QPoint(bar->width() - 5, 24)));
        // The box is drawn in the button-highlight colour, framed in the shadow colour.
        const QImage image = bar->grab().toImage();
        const QRect box = bar->EditBoxRect();
        // Sampling two pixels inside the corner avoids the frame; the left edge at mid-height hits
        // the frame; (2, 2) lies outside the box, on the bar's background.
        QCOMPARE(image.pixel(box.left() + 2, box.top() + 2), bar->palette().color(QPalette::Light).rgb());
        QCOMPARE(image.pixel(box.left(), box.center().y()), bar->palette().color(QPalette::Mid).rgb());
        QCOMPARE(image.pixel(2, 2), bar->palette().color(QPalette::Button).rgb());
        LoadSeven();
        QCOMPARE(bar->Text(), kShowAllText);
    }

    void theBarRefusesWhileTestingAndLoadsWhenTheListIsEmpty() {
        MakeFrame();
        bool seen = false;
        // Rejecting the file dialog leaves the list empty for the next steps.
        OnNextDialog<QFileDialog>([](QFileDialog* d) { d->reject(); }, &seen);
        ClickBar();
        QVERIFY(seen);  // an empty list: the Load List file dialog, not the filter

        LoadSeven();
        // Records are cleared after the load so that PromptTexts holds only the refusal; Busy goes
        // back to idle before the next click.
        frame->Busy() = kBusyTesting;
        env->ClearRecords();
        ClickBar();
        frame->Busy() = kBusyIdle;
        QCOMPARE(env->PromptTexts(), QStringList({"Please do not filter the list while checking the proxies."}));

        OnNextDialog<CProxyFilterDlg>([](CProxyFilterDlg* d) { d->CancelButton()->click(); }, &seen);
        ClickBar();
        QVERIFY(seen);
        // Ctrl+F opens it too, and is off while busy.
        OnNextDialog<CProxyFilterDlg>([](CProxyFilterDlg* d) { d->CancelButton()->click(); }, &seen);
        // The shortcut reaches the frame only once it is the active window, hence the wait.
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        QTest::keyClick(frame.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(seen);
        frame->Busy() = kBusyTesting;
        // Setting Busy directly does not refresh the actions, so the command states are updated by
        // hand before the check.
        frame->UpdateCommandStates();
        QVERIFY(!frame->Commands()->Main(ID_FILTER)->isEnabled());
        frame->Busy() = kBusyIdle;
    }

    void theTreeFollowsTheFlagsAndTheClickRules() {
        // A stored value with fewer fields than countries leaves the rest unchecked.
        env->settings.ConntryFilters.assign(100, 1);
        env->WriteSettings();
        MakeFrame();
        // The dialog is built from the flags the frame loaded, so the stored value passes through
        // the settings load.
        CProxyFilterDlg dialog(frame->Settings().ConntryFilters);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Proxy Filter"));
        QTreeWidgetItem* root = dialog.RootItem();
        QCOMPARE(root->text(0), QStringLiteral("Show All Countries"));
        QStringList continents;
        for (int i = 0; i < root->childCount(); ++i) continents << root->child(i)->text(0);
        QCOMPARE(continents, QStringList({"North America", "Europe", "Oceania", "Asia", "South America", "Africa",
                                          "Antarctica", "Other"}));
        QVERIFY(root->isExpanded());
        QTreeWidgetItem* unknown = dialog.CountryItem(0);
        QCOMPARE(unknown->text(0), QStringLiteral("Unknown"));
        QCOMPARE(unknown->parent()->text(0), QStringLiteral("Other"));
        QCOMPARE(dialog.CountryItem(244)->text(0), QStringLiteral("Anonymous Country (A1)"));
        QTreeWidgetItem* germany = dialog.CountryItem(CountryIdByCode("DE"));
        QCOMPARE(germany->text(0), QStringLiteral("Germany (DE)"));
        QVERIFY(Checked(germany));                                     // id below 100
        QVERIFY(!Checked(dialog.CountryItem(CountryIdByCode("ZW"))));  // id above
        QVERIFY(!Checked(root));

        // The root's click sets everything; then one country at a time.
        dialog.show();
        // The root's click checks every continent and country.
        ToggleWithSpace(dialog.Tree(), root);
        QVERIFY(Checked(root));
        QTreeWidgetItem* antarctica = dialog.ContinentItem(QStringLiteral("Antarctica"));
        for (int i = 0; i < antarctica->childCount(); ++i) QVERIFY(Checked(antarctica->child(i)));
        // The continent stays Qt::Checked while any child is still checked: with three children it
        // reads checked after the first and second clicks and unchecked only after the third.
        for (int i = 0; i < antarctica->childCount(); ++i) {
            ToggleWithSpace(dialog.Tree(), antarctica->child(i));
            QVERIFY(!Checked(antarctica->child(i)));
            QCOMPARE(Checked(antarctica), i + 1 < antarctica->childCount());
        }
        // An emptied continent does not clear the root.
        QVERIFY(Checked(root));
        // Clicking an unchecked continent checks all of its children again.
        ToggleWithSpace(dialog.Tree(), antarctica);
        for (int i = 0; i < antarctica->childCount(); ++i) QVERIFY(Checked(antarctica->child(i)));
        ToggleWithSpace(dialog.Tree(), root);
        for (int i = 0; i < root->childCount(); ++i) QVERIFY(!Checked(root->child(i)));
    }

    void applyShowsOnlyTheChosenCountriesAndClearShowsAllAgain() {
        MakeFrame();
        LoadSeven();
        bool seen = false;
        OnNextDialog<CProxyFilterDlg>(
            [](CProxyFilterDlg* d) {
                d->RootItem()->setCheckState(0, Qt::Unchecked);  // the same path as a click: every country off
                // Germany covers records 1 and 7 and Unknown (id 0) covers record 6; records 4 and
                // 5, with ids -2 and -1, stay shown although no flag names them, while France and
                // Japan (2 and 3) are hidden.
                ToggleWithSpace(d->Tree(), d->CountryItem(CountryIdByCode("DE")));
                ToggleWithSpace(d->Tree(), d->CountryItem(0));
                d->ApplyButton()->click();
            },
            &seen);
        ClickBar();
        QVERIFY(seen);
        QCOMPARE(ViewAddresses(), QStringList({"10.0.0.1:80", "10.0.0.4:80", "10.0.0.5:80", "10.0.0.6:80",
                                               "10.0.0.7:80"}));
        QCOMPARE(frame->ListView()->model()->rowCount(), 5);
        // The figures count the whole list, not the five rows shown.
        QCOMPARE(frame->CurrentFigures().total, 7);  // the whole list, not the rows shown
        QCOMPARE(frame->FilterBar()->Text(),
                 QStringLiteral("Showing 2 countries: Germany, Unknown (5 of 7 proxies). Click here to change the filter."));
        // After Apply only three entries are 1: Germany's, Unknown's at index 0 and the last one
        // at 256.
        std::vector<int> expected(257, 0);
        expected[CountryIdByCode("DE")] = 1;
        expected[0] = 1;
        expected[256] = 1;
        QCOMPARE(SavedFlags(), expected);
        QCOMPARE(frame->Settings().ConntryFilters, expected);

        // Delete works on the rows shown.
        CQuickList* list = frame->ListView();
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // view[0] is read as the record behind model row 0, the row just selected.
        const QString first = QString::fromStdString(frame->List().view[0]->AddressText());
        frame->OnCommand(ID_DELETE);
        QCOMPARE(frame->List().master.size(), size_t(6));
        QVERIFY(!ViewAddresses().contains(first));
        // ... and like every list change it ends with the whole list shown.
        QCOMPARE(frame->List().view.size(), size_t(6));
        QCOMPARE(frame->FilterBar()->Text(), kShowAllText);

        // Cancel changes nothing; Clear sets every flag, saves and shows all.
        OnNextDialog<CProxyFilterDlg>([](CProxyFilterDlg* d) { d->CancelButton()->click(); }, &seen);
        ClickBar();
        // The saved flags still equal those of the last Apply.
        QCOMPARE(SavedFlags(), expected);
        OnNextDialog<CProxyFilterDlg>(
            [](CProxyFilterDlg* d) {
                // checkState returns Qt::Unchecked (0) here because not every flag is set; a
                // partial state would fail this check.
                QVERIFY(!d->RootItem()->checkState(0));
                d->ClearButton()->click();
            },
            &seen);
        ClickBar();
        QVERIFY(seen);
        // Clear stores all 257 flags as 1.
        QCOMPARE(SavedFlags(), std::vector<int>(257, 1));
        QCOMPARE(frame->List().view.size(), size_t(6));
        QCOMPARE(frame->FilterBar()->Text(), kShowAllText);
    }

    void aFilterThatHidesEveryRowKeepsTheLastTestTime() {
        MakeFrame();
        LoadSeven();
        const QString tested = QStringLiteral("2026-01-02 03:04:05");
        frame->List().lastTestTime = tested.toStdString();
        bool seen = false;
        OnNextDialog<CProxyFilterDlg>(
            [](CProxyFilterDlg* d) {
                // With every country off, no record stays in the view.
                d->RootItem()->setCheckState(0, Qt::Unchecked);
                d->ApplyButton()->click();
            },
            &seen);
        ClickBar();
        QVERIFY(seen);
        QVERIFY(frame->List().view.empty());
        // The 400 ms wait lets the panel's refresh timer run at least once while the view is
        // empty.
        QTest::qWait(400);  // the panel's refresh timer runs meanwhile
        QCOMPARE(frame->CurrentFigures().lastTested, tested);
        // The list is not empty, only hidden: no quick guide, and Total counts it all.
        QCOMPARE(frame->CurrentFigures().total, 7);
        CQuickList* list = frame->ListView();
        QVERIFY(list->viewport()->cursor().shape() != Qt::PointingHandCursor);
        QVERIFY(list->viewport()->toolTip().isEmpty());
        const QImage shot = list->viewport()->grab().toImage();
        // A point 20 pixels inside the guide's top-left must match one 40 pixels past its
        // bottom-right, which is plain background, so no guide is drawn.
        QCOMPARE(shot.pixelColor(CQuickList::GuideRect().topLeft() + QPoint(20, 20)),
                 shot.pixelColor(CQuickList::GuideRect().bottomRight() + QPoint(40, 40)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CQuickList::GuideRect().center());
        QTest::qWait(100);
        // HelpWindow may be null if no help window was ever made.
        QVERIFY(!frame->HelpWindow() || !frame->HelpWindow()->isVisible());
        OnNextDialog<CProxyFilterDlg>([](CProxyFilterDlg* d) { d->ClearButton()->click(); }, &seen);
        ClickBar();
        QVERIFY(seen);
        QTest::qWait(400);
        QCOMPARE(frame->List().view.size(), size_t(7));
        QCOMPARE(frame->CurrentFigures().lastTested, tested);

        // A list with no record left has not been tested.
        frame->ListView()->SelectAllRows();
        frame->OnCommand(ID_DELETE);
        QVERIFY(frame->List().master.empty());
        // Figures refresh on a timer, so the check retries for up to 5000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(frame->CurrentFigures().lastTested.isEmpty(), 5000);
    }

    void theSystemCheckSaysWhatTheLimitIs() {
        MakeFrame();
        frame->Settings().MaxThread = 200;
        // The rest of the first half only holds if the process's current soft limit covers 200.
        QVERIFY(DescriptorLimitCovers(DescriptorSoftLimit(), 200));
        // A limit that covers MaxThread only tells, among the session's facts.
        frame->Settings().CheckSystem = 0;
        const QString told = SystemCheckText(*frame);
        QVERIFY2(told.contains("enough for testing 200 proxies at once (MaxThread). Nothing to do.") &&
                     told.contains("Switching hot key: "),
                 qPrintable(told));
        // Telling only, it offers no "Don't show this dialog again": the setting stays.
        QVERIFY(CSysWarningDlg(told, false).DontShowBox()->isHidden());
        QCOMPARE(frame->Settings().CheckSystem, 0);
        // The telling-only path opens nothing.
        QCOMPARE(env->Opened().size(), size_t(0));

        // The limits are saved so they can be restored after the soft limit is lowered to 150,
        // below MaxThread's 200.
        rlimit saved{};
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = 150;
        QVERIFY(setrlimit(RLIMIT_NOFILE, &lowered) == 0);
        struct Case {
            bool yes;
            bool keepBox;
        };
        // The two cases: No with the box unchecked leaves CheckSystem at 0 and opens nothing; Yes
        // with the box kept sets it to 1 and opens one link.
        for (const Case c : {Case{false, false}, Case{true, true}}) {
            // Clearing the records also empties Opened, so each case counts only its own openings.
            env->ClearRecords();
            bool seen = false;
            QString text;
            OnNextDialog<CSysWarningDlg>(
                [&text, c](CSysWarningDlg* d) {
                    text = d->TextLabel()->text();
                    QVERIFY(!d->DontShowBox()->isHidden());
                    // The box is shown and starts checked whenever the limit falls short.
                    QVERIFY(d->DontShowBox()->isChecked());
                    QCOMPARE(d->windowTitle(), QStringLiteral("System Check"));
                    d->DontShowBox()->setChecked(c.keepBox);
                    c.yes ? d->accept() : d->reject();
                },
                &seen);
            frame->OnCommand(ID_SYSTEM_CHECK);
            QVERIFY(seen);
            QVERIFY2(text.contains("only 150 files") && text.contains("MaxThread") && text.contains("DefaultLimitNOFILE=264"),
                     qPrintable(text));
            QCOMPARE(frame->Settings().CheckSystem, c.keepBox ? 1 : 0);
            QCOMPARE(LoadSettings(env->DataFolderPath() + "VNT_Setting.ini", 110, "/p").CheckSystem, c.keepBox ? 1 : 0);
            QCOMPARE(env->Opened().size(), size_t(c.yes ? 1 : 0));
        }
        // The limit is restored before the last check; Opened then holds the link from the Yes
        // case.
        setrlimit(RLIMIT_NOFILE, &saved);
        QCOMPARE(env->Opened().back(), QUrl(QString::fromLatin1(kOpenFileLimitHelpUrl)));
    }
};

// QTEST_MAIN builds the application and runs each slot between init and cleanup.
QTEST_MAIN(FilterTest)
#include "test_filter.moc"
