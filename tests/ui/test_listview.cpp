// The proxy list view: cells, colours and icons from the records, the
// commands that fill and change the list, header sorting, double-click,
// context menu and the quick guide of an empty list.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "common/CommandIds.h"
#include "model/ListModel.h"
#include "probes/TestRun.h"
#include "support/TempDir.h"
#include "switching/ProxySwitcher.h"
#include "ui/UiTestEnv.h"
#include "ui/filter/FilterBar.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/FrameClient.h"
#include "ui/frame/LogPane.h"
#include "ui/help/HelpWindow.h"
#include "ui/frame/StatusPanel.h"
#include "ui/frame/UiFonts.h"
#include "ui/list/AddProxyDlg.h"
#include "ui/list/ListCells.h"
#include "ui/list/QuickList.h"
#include "ui/tray/SystemTray.h"

namespace {

// Builds a heap record with only its address and port set. Callers hand it to the list's Append,
// which returns a raw pointer to the stored record so a test can still set its status or latency
// afterwards.
std::unique_ptr<CProxyRecord> Record(const char* ip, const char* port) {
    auto r = std::make_unique<CProxyRecord>();
    r->SetIp(ip);
    r->SetPort(port);
    return r;
}

// Gives the centre of one header section in the header viewport's coordinates: the section's
// scrolled left edge plus half its width, at half the header's height. For example, a section
// placed at x 31 that is 130 wide gives x 96. Using the logical index keeps this right even when
// sections have been moved.
QPoint HeaderPoint(QHeaderView* header, int logical) {
    return QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, header->height() / 2);
}

}  // namespace

// Each test slot runs against a fresh environment, window and temporary folder, which init makes
// and cleanup tears down, so no list, prompt record or file carries over between tests.
class ListViewTest : public QObject {
    Q_OBJECT

private:
    // Shows the window, records every prompt it is asked, and hands out queued answers in order.
    std::unique_ptr<UiTestEnv> env;
    // Stays null until a test calls MakeFrame, so slots that only call the cell and status
    // functions never build a window.
    std::unique_ptr<CMainFrame> frame;
    // Holds the list files that WriteList writes for LoadListFrom.
    std::unique_ptr<TempDir> files;

    // Any test that reaches the list view, the log or the commands must call this first, because
    // Cell and the other checks go through frame.
    void MakeFrame() {
        frame = env->ShowWindow();
        QVERIFY(frame);
    }
    // Writes the text as the whole file, line endings included, and returns its path in the form
    // LoadListFrom and the file chooser use.
    QString WriteList(const char* name, const std::string& text) {
        const std::string path = files->File(name);
        WriteWholeFile(path, text);
        return QString::fromStdString(path);
    }
    // Reads one role of one cell straight from the view's table model without painting anything.
    // Where the model has nothing for that role or row, the result is an invalid QVariant.
    QVariant Cell(int row, int column, int role) {
        CProxyTableModel* m = frame->ListView()->ProxyModel();
        return m->data(m->index(row, column), role);
    }

private slots:
    // Runs before every test slot, so each test starts with a new environment and an empty folder.
    void init() {
        env = std::make_unique<UiTestEnv>();
        files = std::make_unique<TempDir>("vantor-ui-lists");
    }
    // Destroys things in reverse order of creation: the window first, then its files, then the
    // environment that made the window.
    void cleanup() {
        frame.reset();
        files.reset();
        env.reset();
    }

    // Each row gives a column (3 anonymity, 4 speed, 9 https, 10 email, 6 region), the record's
    // status, the value written into that column's field, and the text, tooltip and colour
    // expected. row is the ordinary text colour and dim is the grey used for untested and failed
    // cells.
    void cellsFollowTheRecordCodes_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QColor>("color");
        const QColor row(60, 60, 60), dim(160, 160, 160), green(0, 150, 0), blue(0, 0, 150);
        QTest::newRow("elite") << 3 << 3 << 1 << "Elite" << "Completely Anonymous" << green;
        // A record with status 4 still shows an elite result in green: the colour follows the
        // anonymity value, not the row's status.
        QTest::newRow("elite on a bad row stays green") << 3 << 4 << 1 << "Elite" << "Completely Anonymous" << green;
        QTest::newRow("anonymous") << 3 << 3 << 2 << "Anonymous" << "Anonymous" << blue;
        QTest::newRow("transparent") << 3 << 3 << 3 << "Transparent" << "Non Anonymous" << row;
        QTest::newRow("no judge") << 3 << 4 << -1 << "---" << "Cannot Open Proxyjudge" << dim;
        QTest::newRow("anonymity untested") << 3 << 0 << -2 << "" << "" << dim;
        // The latency rows pin both edges of each band. Below 1500 ms the cell reads fast in
        // green, 1500 to 2999 reads medium in blue, 3000 and above reads slow in the row colour,
        // and -1 reads as a dim timeout.
        QTest::newRow("1499 ms") << 4 << 3 << 1499 << "fast" << "Latency=1499ms" << green;
        QTest::newRow("1500 ms") << 4 << 3 << 1500 << "medium" << "Latency=1500ms" << blue;
        QTest::newRow("2999 ms") << 4 << 3 << 2999 << "medium" << "Latency=2999ms" << blue;
        QTest::newRow("3000 ms") << 4 << 3 << 3000 << "slow" << "Latency=3000ms" << row;
        QTest::newRow("timeout") << 4 << 4 << -1 << "---" << "Timeout" << dim;
        // A latency of 0, or a negative value other than -1, shows neither text nor tooltip but
        // keeps the row colour.
        QTest::newRow("latency 0") << 4 << 3 << 0 << "" << "" << row;
        QTest::newRow("latency -5") << 4 << 3 << -5 << "" << "" << row;
        QTest::newRow("https yes") << 9 << 3 << 1 << "Yes" << "Support Https Sites" << green;
        QTest::newRow("https no") << 9 << 3 << 0 << "No" << "Not Support Https" << row;
        // Unlike the speed column, an https timeout keeps the row colour rather than turning dim.
        QTest::newRow("https timeout") << 9 << 3 << -1 << "--" << "Timeout" << row;
        QTest::newRow("https untested") << 9 << 0 << -2 << "~" << "" << dim;
        QTest::newRow("https intercepted") << 9 << 4 << int(kHttpsIntercepted) << "No"
                                           << "Intercepts Https: its certificate does not verify" << dim;
        // This row sets no field, because the test writes nothing for column 6, so the region
        // shows the untested "~" in dim.
        QTest::newRow("region") << 6 << 3 << 0 << "~" << "" << dim;
        QTest::newRow("email yes") << 10 << 3 << 1 << "Yes" << "Support Email" << green;
        QTest::newRow("email no") << 10 << 3 << 0 << "No" << "Not Support Email" << row;
        QTest::newRow("email untested") << 10 << 1 << -2 << "~" << "" << dim;
    }
    // Builds a bare record and sets only the field its column reads, then compares the text,
    // tooltip and colour DescribeCell derives. No window is needed, because DescribeCell works on
    // the record alone.
    void cellsFollowTheRecordCodes() {
        QFETCH(int, column);
        QFETCH(int, status);
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        QFETCH(QColor, color);
        CProxyRecord r;
        r.SetIp("1.2.3.4");
        r.SetPort("8080");
        r.status = status;
        if (column == 3) r.anonymity = value;
        if (column == 4) r.latency = value;
        if (column == 9) r.https = value;
        if (column == 10) r.email = value;
        const CellContent c = DescribeCell(r, column);
        QCOMPARE(c.text, text);
        QCOMPARE(c.tooltip, tooltip);
        QCOMPARE(c.color, color);
    }

    // A proxy in the switch list, or the active one, still shows whether it
    // works; its role shows beside that, the active proxy's large and bold.
    void switchingKeepsTheResultsInTheStateIcon_data() {
        // The columns are the record's status, its latency, the status code whose image column 0
        // should draw, and the role marker: 0 for an ordinary row, 1 for the switch list, 2 for
        // the active proxy. For a ready or active record the image comes from the latency: 500
        // gives good, -1 gives bad, -2 gives unknown.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("latency");
        QTest::addColumn<int>("image");
        QTest::addColumn<int>("role");
        QTest::newRow("good") << int(kStatusGood) << 500 << int(kStatusGood) << 0;
        QTest::newRow("bad") << int(kStatusBad) << -1 << int(kStatusBad) << 0;
        QTest::newRow("switch list, works") << int(kStatusReady) << 500 << int(kStatusGood) << 1;
        QTest::newRow("switch list, dead") << int(kStatusReady) << -1 << int(kStatusBad) << 1;
        QTest::newRow("switch list, untested") << int(kStatusReady) << -2 << int(kStatusUnknown) << 1;
        QTest::newRow("active, works") << int(kStatusActive) << 500 << int(kStatusGood) << 2;
        QTest::newRow("active, dead") << int(kStatusActive) << -1 << int(kStatusBad) << 2;
    }
    // Column 0 carries both the image and the role, while the bold flag is read from column 1 and
    // is set only for the active status.
    void switchingKeepsTheResultsInTheStateIcon() {
        QFETCH(int, status);
        QFETCH(int, latency);
        QFETCH(int, image);
        QFETCH(int, role);
        CProxyRecord r;
        r.SetIp("1.2.3.4");
        r.SetPort("8080");
        r.status = status;
        r.latency = latency;
        const CellContent c = DescribeCell(r, 0);
        QCOMPARE(c.image, image);
        QCOMPARE(c.role, role);
        QCOMPARE(DescribeCell(r, 1).bold, status == kStatusActive);
    }
    // Three records share one address: ready and working, ready and dead, and active and working.
    // The two ready rows must draw different icons, the active row's icon must be wider than the
    // plain 16 pixels, and only the active row's address is bold.
    void deadAndGoodProxiesInTheSwitchListLookDifferent() {
        MakeFrame();
        const std::pair<int, int> records[] = {{kStatusReady, 500}, {kStatusReady, -1}, {kStatusActive, 500}};
        for (auto [status, latency] : records) {
            CProxyRecord* r = frame->List().Append(Record("10.0.0.1", "3128"));
            r->status = status;
            r->latency = latency;
        }
        // Copies master into view as is and resets the item count, so the rows appear in append
        // order with no refresh, filter or sort to move them.
        frame->List().view = frame->List().master;
        frame->ListView()->ResetItemCount();
        // The pixmaps are turned into QImage so their pixels can be compared with != and their
        // widths read.
        auto icon = [&](int row) { return Cell(row, 0, Qt::DecorationRole).value<QPixmap>().toImage(); };
        QVERIFY(icon(0) != icon(1));
        QVERIFY(icon(2).width() > 16);
        QVERIFY(Cell(2, 1, Qt::FontRole).value<QFont>().bold());
        // The ordinary row gives no FontRole at all rather than a plain font, so the view uses its
        // own default font.
        QVERIFY(!Cell(0, 1, Qt::FontRole).isValid());
    }

    // An untested record shows a 16 by 16 icon, an empty anonymity cell with no tooltip, "~" for
    // https, and grey text. Index 0 is shown as "#1" in the icon's tooltip.
    void untestedRowShowsItsQuestionMarkAddressAndPlaceholders() {
        MakeFrame();
        // The index is set before the refresh because the icon's tooltip number is read from it.
        frame->List().Append(Record("10.0.0.1", "3128"))->index = 0;
        // Rebuilds view from master, which here holds the one appended record.
        frame->Model()->ShowAllRefresh();
        QCOMPARE(frame->ListView()->ProxyModel()->rowCount(), 1);
        QVERIFY(Cell(0, 0, Qt::DecorationRole).canConvert<QPixmap>());
        QCOMPARE(Cell(0, 0, Qt::DecorationRole).value<QPixmap>().size(), QSize(16, 16));
        QCOMPARE(Cell(0, 0, Qt::ToolTipRole).toString(), QStringLiteral("#1 - Unknown"));
        QCOMPARE(Cell(0, 1, Qt::DisplayRole).toString(), QStringLiteral("10.0.0.1"));
        QCOMPARE(Cell(0, 1, Qt::ToolTipRole).toString(), QStringLiteral("IP=10.0.0.1"));
        QCOMPARE(Cell(0, 2, Qt::DisplayRole).toString(), QStringLiteral("3128"));
        QCOMPARE(Cell(0, 3, Qt::DisplayRole).toString(), QString());
        QVERIFY(!Cell(0, 3, Qt::ToolTipRole).isValid());
        QCOMPARE(Cell(0, 9, Qt::DisplayRole).toString(), QStringLiteral("~"));
        QCOMPARE(Cell(0, 1, Qt::ForegroundRole).value<QColor>(), QColor(160, 160, 160));
        // Column 5 is centred, so the model must answer TextAlignmentRole with Qt::AlignCenter.
        QCOMPARE(Cell(0, 5, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // A row beyond the view list (the list shrank, the item count is not
        // set yet) answers nothing.
        CProxyTableModel* m = frame->ListView()->ProxyModel();
        // Record answers null for a row past the end of view.
        QVERIFY(m->Record(1) == nullptr);
        // Clearing view without resetting the item count leaves the model with one row but no
        // record behind it. data must then return nothing, neither text nor icon, instead of
        // reading past the end.
        frame->List().view.clear();
        QVERIFY(!Cell(0, 1, Qt::DisplayRole).isValid());
        QVERIFY(!Cell(0, 0, Qt::DecorationRole).isValid());
        // A refresh rebuilds view from master, which still holds the record, so the count is back
        // to one.
        frame->Model()->ShowAllRefresh();
        QCOMPARE(m->rowCount(), 1);
    }

    // The default widths add up to 31+130+66+100+80+120+120+120+80+60+62 = 969. The window is
    // shrunk to its minimum so the viewport is narrower than that, and the columns keep these
    // exact widths instead of being spread as in the next test.
    void columnsHaveTheirHeadersAndWidths() {
        MakeFrame();
        // At its usual widths the list needs 969 pixels; narrower, it scrolls.
        frame->resize(frame->minimumWidth(), frame->height());
        // QTRY waits because the resize and the relayout it causes arrive through events.
        QTRY_VERIFY(frame->ListView()->viewport()->width() < 969);
        QHeaderView* h = frame->ListView()->horizontalHeader();
        const QStringList headers = {" ", "Proxy", "Port", "Anonymity", "Speed", "Country",
                                     "Region", "City", "Distance", "Https", "Email"};
        const int widths[] = {31, 130, 66, 100, 80, 120, 120, 120, 80, 60, 62};
        for (int c = 0; c < 11; ++c) {
            QCOMPARE(frame->ListView()->ProxyModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                     headers[c]);
            QCOMPARE(h->sectionSize(c), widths[c]);
        }
        QVERIFY(h->sectionsMovable());
        // Header text is demi-bold.
        QCOMPARE(h->font().weight(), QFont::DemiBold);
        const QImage header = h->grab().toImage();
        // Samples the drawn header background near its bottom edge at x 60, inside the Proxy
        // section, to check the header's own fill colour.
        QCOMPARE(header.pixelColor(60, header.height() - 2), QColor(233, 233, 233));
    }

    // Wider than the columns, the list spreads them over its whole width;
    // at the smallest window the log still has room for its words.
    void columnsFillTheListAndTheLogStaysReadable() {
        // At each of three window widths the section sizes must add up to the viewport width
        // exactly, to the pixel, so any rounding remainder has to land in some column. Column 0
        // stays at 31 and Country stays wider than Port.
        MakeFrame();
        QHeaderView* h = frame->ListView()->horizontalHeader();
        for (int width : {1050, 1600, 2400}) {
            frame->resize(width, 700);
            // Waits until the window really has the new width before reading the header.
            QTRY_COMPARE(frame->width(), width);
            int sum = 0;
            for (int c = 0; c < kListColumnCount; ++c) sum += h->sectionSize(c);
            QCOMPARE(sum, frame->ListView()->viewport()->width());
            QCOMPARE(h->sectionSize(0), 31);
            QVERIFY(h->sectionSize(5) > h->sectionSize(2));  // in proportion
        }
        // At the smallest allowed window the log must still be at least 40 average characters
        // wide.
        frame->resize(frame->minimumSize());
        QTRY_COMPARE(frame->size(), frame->minimumSize());
        CLogPane* log = frame->LogPane();
        QVERIFY(log->width() >= log->fontMetrics().averageCharWidth() * 40);
    }

    // Four lines, three of them addresses, written with a colon, a space and a tab as separators;
    // text after the port (" US", "#DE") is ignored and "rubbish" is skipped. The count shows in
    // the rows, in the status figures, in the log line and in the filter bar's text.
    void loadListFillsTheViewAndAsksToTest() {
        MakeFrame();
        const QString path = WriteList("list.txt", "1.2.3.4:8080\r\n5.6.7.8 3128 US\r\nrubbish\r\n9.9.9.9\t80#DE\r\n");
        // The queued No answers the question about testing now, so loading starts no test run.
        env->QueueAnswer(false);
        frame->LoadListFrom(path);
        QCOMPARE(frame->ListView()->ProxyModel()->rowCount(), 3);
        QCOMPARE(frame->CurrentFigures().total, 3);
        QVERIFY(frame->LogPane()->Text().contains(QStringLiteral("Loaded 3 proxies from ") + path + "\r\n"));
        QCOMPARE(env->PromptTexts(), QStringList({"Would you like to test the proxy list now?"}));
        QCOMPARE(frame->FilterBar()->Text(),
                 QStringLiteral("Show all the proxies in the list. Click here to filter the proxy list."));
        // A file that is not there: the reason, and nothing changes.
        frame->LoadListFrom(files->File("missing.txt").c_str());
        QVERIFY(env->PromptTexts().last().startsWith("Couldn't open source file: "));
        QCOMPARE(frame->ListView()->ProxyModel()->rowCount(), 3);
        // A cancelled dialog does nothing at all.
        const int prompts = int(env->Prompts().size());
        // An empty path stands for a cancelled file dialog: nothing happens and no prompt is
        // added.
        frame->LoadListFrom(QString());
        QCOMPARE(int(env->Prompts().size()), prompts);
    }

    // Two addresses are embedded in ordinary words, and both are found. UpdateCommandStates runs
    // first because the paste command is only enabled while the clipboard holds text, and the
    // queued No declines the offer to test.
    void pasteTakesTheClipboardText() {
        MakeFrame();
        QApplication::clipboard()->setText("see 11.22.33.44:8000 and 55.66.77.88:9000");
        frame->UpdateCommandStates();
        env->QueueAnswer(false);
        frame->Commands()->Main(ID_PASTE)->trigger();
        QCOMPARE(frame->ListView()->ProxyModel()->rowCount(), 2);
        QVERIFY(frame->LogPane()->Text().contains("Load 2 proxies from the clipboard.\r\n"));
    }

    // The dialog runs its own modal loop inside trigger, so the checks are queued on a zero timer
    // that fires inside that loop. The first accept, with no port, is refused with a prompt and
    // leaves the dialog open; the second, with port 80, closes it and adds the row. A QVERIFY
    // inside the lambda returns only from the lambda, so sawDialog confirms it ran.
    void addDialogAddsOneProxyOrKeepsItselfOpen() {
        MakeFrame();
        bool sawDialog = false;
        QTimer::singleShot(0, this, [&] {
            auto* dlg = qobject_cast<CAddProxyDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            sawDialog = true;
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Add Proxy"));
            dlg->IpEdit()->setText("1.2.3.4");
            dlg->accept();  // empty port: refused, the dialog stays
            QVERIFY(dlg->isVisible());
            dlg->PortEdit()->setText("80");
            dlg->accept();
        });
        frame->Commands()->Main(ID_ADD)->trigger();
        QVERIFY(sawDialog);
        // Only the refusal is prompted: adding a single proxy asks no question about testing.
        QCOMPARE(env->PromptTexts(), QStringList({"The proxy you input is incorrect."}));
        QCOMPARE(frame->ListView()->ProxyModel()->rowCount(), 1);
        QVERIFY(frame->LogPane()->Text().contains("Add the proxy 1.2.3.4:80 to the list.\r\n"));
    }

    // Loads ports 300, 100 and 200. A right-click on the Port header does not sort; a left-click
    // sorts ascending, so 100 comes first and 300 last. While a test runs, a click on the Proxy
    // header is refused with a prompt and the order stays.
    void headerClickSortsWithItsLogLineUnlessBusy() {
        MakeFrame();
        env->QueueAnswer(false);
        frame->LoadListFrom(WriteList("l.txt", "1.1.1.1:300\n1.1.1.2:100\n1.1.1.3:200\n"));
        QHeaderView* h = frame->ListView()->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::RightButton, {}, HeaderPoint(h, 2));
        QVERIFY(!frame->LogPane()->Text().contains("Sorted the list"));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, HeaderPoint(h, 2));
        QVERIFY(frame->LogPane()->Text().contains("Sorted the list by the \"Port\" of the proxies.\r\n"));
        QCOMPARE(Cell(0, 2, Qt::DisplayRole).toString(), QStringLiteral("100"));
        QCOMPARE(Cell(2, 2, Qt::DisplayRole).toString(), QStringLiteral("300"));
        // Busy returns a reference, so the test sets the state directly. It is put back to idle so
        // the close in cleanup does not stop to ask.
        frame->Busy() = kBusyTesting;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, HeaderPoint(h, 1));
        frame->Busy() = kBusyIdle;
        QCOMPARE(env->PromptTexts().last(), QStringLiteral("You can't sort the proxy list now."));
        QCOMPARE(Cell(0, 2, Qt::DisplayRole).toString(), QStringLiteral("100"));
    }

    // A click and then a double-click on the second row's address make a record the active proxy.
    // The test reads the active address from the switcher and then checks that the figures, the
    // log line, the record's status and the desktop's proxy setting all name the same address.
    void doubleClickMakesTheRowTheActiveProxy() {
        MakeFrame();
        env->QueueAnswer(false);
        frame->LoadListFrom(WriteList("l.txt", "10.1.1.1:3128\n10.1.1.2:8080\n"));
        CQuickList* list = frame->ListView();
        const QRect cell = list->visualRect(list->ProxyModel()->index(1, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(frame->Switcher()->ActiveProxy() != nullptr);
        const QString active = QString::fromStdString(frame->Switcher()->ActiveProxy()->AddressText());
        QCOMPARE(frame->CurrentFigures().activeProxy, active);
        QVERIFY(frame->LogPane()->Text().contains("Set " + active + " as current active proxy.\r\n"));
        QCOMPARE(frame->Switcher()->ActiveProxy()->status, int(kStatusActive));
        QCOMPARE(QString::fromStdString(env->desktop->Current()), "proxy " + active);
        // The toolbar's button now offers to disconnect.
        frame->UpdateCommandStates();
        QCOMPARE(frame->Commands()->Main(ID_SET_ACTIVE)->text(), QStringLiteral("Disconnect from this proxy"));
        // Timer 5 tells about it once the change has settled.
        QTRY_VERIFY(!frame->Timer(5).isActive());
        // The tray menu lists the switch list with the active proxy checked.
        frame->Tray()->PrepareMenu();
        // Expects three fixed entries, a separator, one entry per switch-list record (here only
        // the active one), then "Next proxy", a separator and two more entries: nine actions in
        // all, with the proxy entry at index 4.
        QStringList labels;
        for (QAction* a : frame->Tray()->Menu()->actions()) labels << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(labels, QStringList({"Direct connection", "Automatic switching", "Show IP address", "-", active,
                                      "Next proxy", "-", "Minimize to tray", "Exit VNT"}));
        QAction* entry = frame->Tray()->Menu()->actions().at(4);
        QVERIFY(entry->isChecked());
        QCOMPARE(entry->data().toInt(), ID_SWITCH_FIRST);
        // Choosing it again from the tray keeps it; "Direct connection" drops it.
        frame->Commands()->Main(ID_DIRECT_CONNECTION)->trigger();
        QVERIFY(frame->Switcher()->ActiveProxy() == nullptr);
        QCOMPARE(QString::fromStdString(env->desktop->Current()), QStringLiteral("direct"));
        frame->Tray()->PrepareMenu();
        QCOMPARE(frame->Tray()->Menu()->actions().size(), 9);  // the ready record stays listed, unchecked
        QVERIFY(!frame->Tray()->Menu()->actions().at(4)->isChecked());
    }

    // bluePixels counts the pixels in the second row's address cell whose blue exceeds their red
    // by more than 60. It must be zero before the hover and above zero after a buttonless
    // MouseMove sets the hot row to 1. Hovering selects nothing, and a Leave event sent to the
    // list clears the hot row to -1.
    void rowUnderTheMouseTakesTheHotColour() {
        MakeFrame();
        env->QueueAnswer(false);
        frame->LoadListFrom(WriteList("l.txt", "10.1.1.1:3128\n10.1.1.2:8080\n"));
        CQuickList* list = frame->ListView();
        const QRect ipCell = list->visualRect(list->ProxyModel()->index(1, 1));
        auto bluePixels = [&] {
            const QImage img = list->viewport()->grab().toImage();
            int n = 0;
            for (int y = ipCell.top(); y <= ipCell.bottom(); ++y)
                for (int x = ipCell.left(); x <= ipCell.right(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (c.blue() > c.red() + 60) ++n;
                }
            return n;
        };
        QCOMPARE(bluePixels(), 0);
        // The move is sent straight to the viewport with no buttons pressed, with both local and
        // global positions, just as a pointer hovering over the cell would produce.
        QMouseEvent move(QEvent::MouseMove, QPointF(ipCell.center()), QPointF(list->viewport()->mapToGlobal(ipCell.center())),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QCOMPARE(list->HotRow(), 1);
        QVERIFY(bluePixels() > 0);
        QCOMPARE(list->SelectedRows().size(), size_t(0));  // hot tracking never selects
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(list, &leave);
        QCOMPARE(list->HotRow(), -1);
    }

    // Delete on the selected second row removes one of three rows and logs the count. Select All
    // then marks both remaining rows, and Reverse Selection clears them.
    void deleteKeyRemovesTheSelectedRows() {
        MakeFrame();
        env->QueueAnswer(false);
        frame->LoadListFrom(WriteList("l.txt", "10.1.1.1:3128\n10.1.1.2:8080\n10.1.1.3:80\n"));
        CQuickList* list = frame->ListView();
        list->selectRow(1);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->ProxyModel()->rowCount(), 2);
        QVERIFY(frame->LogPane()->Text().contains("Removed 1 proxies from the list.\r\n"));
        frame->Commands()->Main(ID_SELECT_ALL)->trigger();
        QCOMPARE(list->SelectedRows().size(), size_t(2));
        frame->Commands()->Main(ID_REVERSE_SELECTION)->trigger();
        QCOMPARE(list->SelectedRows().size(), size_t(0));
    }

    // A keyboard context-menu request opens the list's menu at the list's (5, 5) in global
    // coordinates, not at the event's position. Mouse requests on the status panel and on the
    // toolbar open nothing, and the frame itself refuses context menus.
    void keyboardContextMenuOpensAtTheListCorner() {
        MakeFrame();
        CQuickList* list = frame->ListView();
        list->setFocus();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), list->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(list->viewport(), &event);
        QTRY_VERIFY(frame->ContextMenu()->isVisible());
        QCOMPARE(frame->ContextMenu()->pos(), list->mapToGlobal(QPoint(5, 5)));
        frame->ContextMenu()->hide();
        // A right-click on the status panel or the toolbar opens no list menu.
        for (QWidget* w : {static_cast<QWidget*>(frame->Client()), static_cast<QWidget*>(frame->ToolBar())}) {
            QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(20, 20), w->mapToGlobal(QPoint(20, 20)));
            QApplication::sendEvent(w, &mouse);
            // Gives a menu time to appear, in case showing it is queued, before checking that it
            // did not.
            QTest::qWait(20);
            QVERIFY(!frame->ContextMenu()->isVisible());
        }
        // The main window itself has no menu of its own.
        QCOMPARE(frame->contextMenuPolicy(), Qt::NoContextMenu);
    }

    // With no rows, the viewport shows a pointing-hand cursor and a tooltip, and paints the guide
    // panel inside GuideRect. A click on the guide opens the built-in help window and no outside
    // page.
    void emptyListShowsTheGuideThatOpensHelp() {
        MakeFrame();
        CQuickList* list = frame->ListView();
        QCOMPARE(list->ProxyModel()->rowCount(), 0);
        QCOMPARE(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(list->viewport()->toolTip(),
                 QStringLiteral("You have no proxy to use. Please click me to know how to use this software."));
        const QImage shot = list->viewport()->grab().toImage();
        // The guide's panel is drawn at (250, 60); the bare list is white there.
        QVERIFY(shot.pixelColor(CQuickList::GuideRect().topLeft() + QPoint(20, 20)) != QColor(Qt::white) ||
                shot.pixelColor(CQuickList::GuideRect().topLeft() + QPoint(30, 70)) != QColor(Qt::white));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(300, 100));
        // The user's guide shipped with the program, also with a list service set.
        QTRY_VERIFY(frame->HelpWindow() && frame->HelpWindow()->isVisible());
        QVERIFY(env->Opened().empty());
    }

    // Each row gives a busy state, a progress value and the last-tested text, then the expected
    // left and right strings. State 1 shows the percentage, state 3 leaves the right side empty,
    // and the others show the last-tested time or "(not tested yet)".
    void statusPanelShowsTheFiguresItIsGiven_data() {
        QTest::addColumn<int>("busy");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("lastTested");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("idle, never tested") << 0 << 0 << "" << "The proxies were last tested at:" << "(not tested yet)";
        QTest::newRow("testing at 37") << 1 << 37 << "" << "Testing the proxy list..." << "37%";
        QTest::newRow("downloading") << 2 << 0 << "2026-12-13 01:02:03" << "The proxies were last tested at:"
                                     << "2026-12-13 01:02:03";
        QTest::newRow("auto refresh") << 3 << 0 << "" << "Auto updating the proxy list and auto switching..." << "";
    }
    // While testing (state 1) the left text starts at x 33 instead of 12. That leaves room for the
    // busy animation, which the main-window test places at x 12 with width 20, so it ends at x 32.
    void statusPanelShowsTheFiguresItIsGiven() {
        QFETCH(int, busy);
        QFETCH(int, progress);
        QFETCH(QString, lastTested);
        QFETCH(QString, left);
        QFETCH(QString, right);
        StatusFigures f;
        f.busyState = busy;
        f.progress = progress;
        f.lastTested = lastTested;
        const StatusLine line = ComposeStatusLine(f);
        QCOMPARE(line.left, left);
        QCOMPARE(line.right, right);
        QCOMPARE(line.leftX, busy == 1 ? 33 : 12);
    }

    // Seven-digit counts fit their cells whole at any size of the panel's
    // font, and the cells stay inside their columns.
    void statusPanelCellsHoldSevenDigits_data() {
        QTest::addColumn<int>("pixelSize");
        for (int size : {6, 13, 20, 32, 60}) QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    // LayoutStatusValues may shrink the font it is given but never grows it. Each of the four
    // value cells must fit "9999999" in that font, lie inside the panel, and sit left to right
    // without touching. The working and anonymous cells must also lie inside the progress area.
    void statusPanelCellsHoldSevenDigits() {
        QFETCH(int, pixelSize);
        QFont font = UiFont(UiFontKind::PanelValue);
        font.setPixelSize(pixelSize);
        const int h = 600;
        const StatusValueCells cells = LayoutStatusValues(h, font);
        QVERIFY(cells.font.pixelSize() <= pixelSize);
        const QFontMetrics metrics(cells.font);
        const QRect panel = StatusPanelRect(h);
        const QRect all[] = {cells.total, cells.working, cells.anonymous, cells.switchCount};
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(metrics.horizontalAdvance(QStringLiteral("9999999")) <= all[i].width(), qPrintable(QString::number(i)));
            QVERIFY(panel.contains(all[i]));
            if (i > 0) QVERIFY(all[i - 1].right() < all[i].left());
        }
        QVERIFY(StatusProgressArea(h).contains(cells.working));
        QVERIFY(StatusProgressArea(h).contains(cells.anonymous));

        // Drawn for real with the panel's own font: the whole number shows,
        // not its middle.
        const StatusValueCells drawn = LayoutStatusValues(h, UiFont(UiFontKind::PanelValue));
        QImage img(400, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            StatusFigures f;
            f.working = 8888888;
            PaintStatusPanel(p, h, f);
        }
        const QRect inked = [&] {
            QRect r;
            for (int y = drawn.working.top(); y <= drawn.working.bottom(); ++y)
                for (int x = 69; x <= 159; ++x)
                    if (qGray(img.pixel(x, y)) < 100) r = r.united(QRect(x, y, 1, 1));
            return r;
        }();
        QVERIFY(!inked.isEmpty());
        QVERIFY(drawn.working.contains(inked));
        // The inked box must lie inside the cell and be almost as wide as the text's advance. The
        // margin of 4 allows for the blank sides of the first and last digit.
        QVERIFY(inked.width() >= QFontMetrics(drawn.font).horizontalAdvance(QStringLiteral("8888888")) - 4);
    }

    // At both window sizes the panel is 330 by 92 at x 4, ending 4 pixels above the client's
    // bottom edge (h - 96 + 92 = h - 4). The sampled pixels check its header and footer strips,
    // the left and right frame edges at x 4 and 333 (4 + 330 - 1), and its fill. With an empty
    // list every figure is zero.
    void statusPanelIsPaintedAtTheBottomLeftWhateverTheSize() {
        MakeFrame();
        for (QSize size : {QSize(1050, 650), QSize(700, 480)}) {
            frame->resize(size);
            QTRY_COMPARE(frame->size(), size);
            const int h = frame->Client()->height();
            QCOMPARE(StatusPanelRect(h), QRect(4, h - 96, 330, 92));
            const QImage img = frame->Client()->grab().toImage();
            const int t = h - 96;
            QCOMPARE(img.pixelColor(6, t + 12), QColor(255, 255, 231));  // header strip
            QCOMPARE(img.pixelColor(6, h - 10), QColor(237, 255, 218));  // footer strip
            QCOMPARE(img.pixelColor(4, t + 30), QColor(187, 187, 187));  // frame
            QCOMPARE(img.pixelColor(333, t + 60), QColor(187, 187, 187));
            QCOMPARE(img.pixelColor(8, t + 55), QColor(238, 238, 238));  // panel fill
        }
        const StatusFigures f = frame->CurrentFigures();
        QCOMPARE(f.total, 0);
        QCOMPARE(f.working, 0);
        QCOMPARE(f.anonymous, 0);
        QCOMPARE(f.switchCount, 0);
        QVERIFY(f.activeProxy.isEmpty());
    }
};

QTEST_MAIN(ListViewTest)
#include "test_listview.moc"
