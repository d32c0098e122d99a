// The tray icon on a real tray: the program runs on an Xvfb of its own with
// a window manager (openbox) and a tray host (trayer), and the icon is
// clicked with real mouse clicks (xdotool), as a user would.
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QStyleHints>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/CommandIds.h"
#include "DesktopTestMain.h"
#include "support/PrivateDesktop.h"
#include "support/TempDir.h"
#include "switching/ProxySwitcher.h"
#include "ui/UiTestEnv.h"
#include "ui/frame/CommandTable.h"
#include "ui/list/QuickList.h"
#include "ui/tray/SystemTray.h"

namespace {

std::string g_trouble;  // why the desktop could not be set up, empty when it was

bool Xdotool(std::initializer_list<std::string> args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args);
    return RunProgram(argv) == 0;
}

// Whether the window is mapped on the screen, as the X server sees it.
bool ViewableOnScreen(QWidget* window) {
    std::string out;
    RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Vantor 1\\.29$"}, &out);
    return out.find(std::to_string(window->winId())) != std::string::npos;
}

QStringList Labels(const QMenu* menu) {
    QStringList labels;
    for (QAction* a : menu->actions()) labels << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return labels;
}

// The texts of the balloon Qt shows beside the tray icon, empty when none is up.
QString BalloonText() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qstrcmp(w->metaObject()->className(), "QBalloonTip") != 0) continue;
        QStringList texts;
        for (QLabel* label : w->findChildren<QLabel*>()) texts << label->text();
        return texts.join(QLatin1Char('|'));
    }
    return QString();
}

QAction* CheckedEntry(const QMenu* menu) {
    for (QAction* a : menu->actions())
        if (a->isChecked() && a->data().toInt() >= ID_SWITCH_FIRST && a->data().toInt() <= ID_SWITCH_LAST) return a;
    return nullptr;
}

enum class Away { WindowManagerMinimise, HideToTrayCommand, TrayMenuItem, IconClick };
enum class Back { IconClick, IconDoubleClick, TrayMenuItem };

}  // namespace

class TrayTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<UiTestEnv> env;
    std::unique_ptr<CMainFrame> frame;

    void MakeFrame() {
        frame = env->ShowWindow();
        QVERIFY(frame);
        QVERIFY(frame->Tray()->HasIcon());
        // The tray host embeds the icon a moment after it is shown.
        QTRY_VERIFY_WITH_TIMEOUT(frame->Tray()->IconGeometry().width() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(ViewableOnScreen(frame.get()), 10000);
    }

    void ClickIcon(int clicks, const char* button = "1") {
        const QPoint c = frame->Tray()->IconGeometry().center();
        // One command, so the pointer is over the icon before the button goes down.
        QVERIFY(Xdotool({"mousemove", std::to_string(c.x()), std::to_string(c.y()), "click", "--repeat",
                         std::to_string(clicks), "--delay", "60", button}));
    }

    QAction* TrayShowItem() {
        frame->Tray()->PrepareMenu();
        for (QAction* a : frame->Tray()->Menu()->actions())
            if (a->data().toInt() == ID_SHOW_MAIN_WINDOW) return a;
        return nullptr;
    }

    bool Shown() { return frame->isVisible() && !frame->isMinimized() && ViewableOnScreen(frame.get()); }
    bool InTray() { return !frame->isVisible() && !ViewableOnScreen(frame.get()); }

private slots:
    void initTestCase() {
        if (!g_trouble.empty()) QFAIL(g_trouble.c_str());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }
    void init() { env = std::make_unique<UiTestEnv>(); }
    void cleanup() {
        frame.reset();
        env.reset();
    }

    void minimiseAndRestoreByEveryRoute_data() {
        QTest::addColumn<int>("away");
        QTest::addColumn<int>("back");
        const std::pair<Away, const char*> aways[] = {{Away::WindowManagerMinimise, "title-bar minimise"},
                                                      {Away::HideToTrayCommand, "Hide to Tray"},
                                                      {Away::TrayMenuItem, "tray menu"},
                                                      {Away::IconClick, "icon click"}};
        const std::pair<Back, const char*> backs[] = {{Back::IconClick, "icon click"},
                                                      {Back::IconDoubleClick, "icon double-click"},
                                                      {Back::TrayMenuItem, "tray menu"}};
        for (const auto& [away, awayName] : aways)
            for (const auto& [back, backName] : backs)
                QTest::addRow("%s, back by %s", awayName, backName) << int(away) << int(back);
    }

    void minimiseAndRestoreByEveryRoute() {
        QFETCH(int, away);
        QFETCH(int, back);
        MakeFrame();
        switch (Away(away)) {
        case Away::WindowManagerMinimise:
            // What the title bar's button asks of the window manager.
            QVERIFY(Xdotool({"windowminimize", std::to_string(frame->winId())}));
            break;
        case Away::HideToTrayCommand: frame->Commands()->Main(ID_HIDE_TO_TRAY)->trigger(); break;
        case Away::TrayMenuItem: {
            QAction* item = TrayShowItem();
            QCOMPARE(item->text(), QStringLiteral("Minimize to tray"));
            item->trigger();
            break;
        }
        case Away::IconClick:
            ClickIcon(1);
            // The next click is a click of its own, not the second half of
            // a double-click.
            QTest::qWait(QApplication::styleHints()->mouseDoubleClickInterval() + 200);
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(InTray(), 10000);
        QCOMPARE(TrayShowItem()->text(), QStringLiteral("Show main window"));

        switch (Back(back)) {
        case Back::IconClick: ClickIcon(1); break;
        case Back::IconDoubleClick: ClickIcon(2); break;
        case Back::TrayMenuItem: TrayShowItem()->trigger(); break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(Shown(), 10000);
        // A double-click toggles once: the window stays up.
        QTest::qWait(600);
        QVERIFY(Shown());
        QCOMPARE(TrayShowItem()->text(), QStringLiteral("Minimize to tray"));
    }

    void aDoubleClickOnTheShownWindowHidesItOnce() {
        MakeFrame();
        ClickIcon(2);
        QTRY_VERIFY_WITH_TIMEOUT(InTray(), 10000);
        QTest::qWait(600);
        QVERIFY(InTray());
    }

    void theMenuListsElevenOfFifteenAndTheActiveOneLeftOut() {
        TempDir files("vantor-tray");
        std::string text;
        for (int i = 1; i <= 15; ++i) text += "10.0.1." + std::to_string(i) + ":8080\n";
        WriteWholeFile(files.File("l.txt"), text);
        MakeFrame();
        env->QueueAnswer(false);
        frame->LoadListFrom(QString::fromStdString(files.File("l.txt")));
        CQuickList* list = frame->ListView();
        QAbstractItemModel* model = list->model();
        // The first proxy becomes active, the other fourteen follow it into
        // the switch list, so the active one is among the four oldest.
        list->selectionModel()->select(model->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        frame->OnCommand(ID_SET_ACTIVE);
        const QString active = QString::fromStdString(frame->Switcher()->ActiveProxy()->AddressText());
        list->selectionModel()->select(QItemSelection(model->index(1, 0), model->index(14, 0)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        frame->OnCommand(ID_ENABLE_AUTO_SWITCH);
        QCOMPARE(frame->Switcher()->SwitchList().size(), size_t(15));

        // A right-click brings the menu up, extended just before it shows.
        ClickIcon(1, "3");
        QMenu* menu = frame->Tray()->Menu();
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 10000);
        const QStringList labels = Labels(menu);
        QCOMPARE(labels.size(), 4 + 12 + 4);
        QCOMPARE(labels.mid(0, 4), QStringList({"Direct connection", "Automatic switching", "Show IP address", "-"}));
        // The X11 grab holds Shift+F9 on this desktop.
        QCOMPARE(labels.mid(16), QStringList({"Next proxy (Shift+F9)", "-", "Minimize to tray", "Exit VNT"}));
        const QList<QAction*> items = menu->actions();
        for (int i = 4; i < 15; ++i) QVERIFY2(!items[i]->isChecked(), qPrintable(items[i]->text()));
        QCOMPARE(items[15]->text(), active);
        QVERIFY(items[15]->isChecked());
        QCOMPARE(items[15]->data().toInt(), ID_SWITCH_FIRST + 11);
        QVERIFY(items[18]->font().bold());  // the default item
        menu->hide();
    }

    // The tooltip names the active proxy, each switch brings a balloon
    // naming the proxy just set, and a menu left open follows the switch.
    void theTrayNamesEveryProxyItSwitchesTo() {
        TempDir files("vantor-tray");
        WriteWholeFile(files.File("l.txt"), "10.0.7.1:8080\n10.0.7.2:8080\n10.0.7.3:8080\n");
        MakeFrame();
        QCOMPARE(frame->Tray()->ToolTip(), QStringLiteral("Vantor: Direct connection"));
        env->QueueAnswer(false);
        frame->LoadListFrom(QString::fromStdString(files.File("l.txt")));
        CQuickList* list = frame->ListView();
        list->selectionModel()->select(QItemSelection(list->model()->index(0, 0), list->model()->index(2, 0)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        frame->OnCommand(ID_ENABLE_AUTO_SWITCH);

        // The tray's own menu, opened away from the icon and its balloons so
        // that no click or pointer of the test closes it.
        QMenu* menu = frame->Tray()->Menu();
        menu->popup(QPoint(40, 40));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 10000);
        QVERIFY(!CheckedEntry(menu));
        QVERIFY(menu->actions().first()->isChecked());  // "Direct connection"
        for (const char* address : {"10.0.7.1:8080", "10.0.7.2:8080"}) {
            frame->Switcher()->OnHotKey();
            const QString name = QString::fromLatin1(address);
            QTRY_COMPARE_WITH_TIMEOUT(frame->Tray()->ToolTip(), QStringLiteral("Vantor: ") + name, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(BalloonText().contains(QStringLiteral("You are using the proxy ") + name + "."),
                                     5000);
            QVERIFY(menu->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(CheckedEntry(menu) && CheckedEntry(menu)->text() == name, 5000);
            QVERIFY(!menu->actions().first()->isChecked());  // "Direct connection"
        }
        menu->hide();
        frame->OnCommand(ID_DIRECT_CONNECTION);
        QTRY_COMPARE_WITH_TIMEOUT(frame->Tray()->ToolTip(), QStringLiteral("Vantor: Direct connection"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(BalloonText().contains(QStringLiteral("You are using direct connection.")), 5000);
    }

    // The watch's notice and the balloon of the proxy that took over come
    // at once; the second does not wipe out the first.
    void aFailoverIsToldWithTheProxyThatTookOver() {
        env->settings.WatchInterval = 1;
        env->settings.WatchFailures = 1;
        env->WriteSettings();
        TempDir files("vantor-tray");
        WriteWholeFile(files.File("l.txt"), "10.0.9.1:8080\n10.0.9.2:8080\n");
        MakeFrame();
        env->QueueAnswer(false);
        frame->LoadListFrom(QString::fromStdString(files.File("l.txt")));
        frame->ListView()->selectAll();
        env->QueueAnswer(false);
        frame->Switcher()->OnHotKey();
        QTRY_COMPARE_WITH_TIMEOUT(frame->Tray()->ToolTip(), QStringLiteral("Vantor: 10.0.9.1:8080"), 5000);
        env->speedCheck->SetDead("10.0.9.1:8080");
        QTRY_COMPARE_WITH_TIMEOUT(frame->Tray()->ToolTip(), QStringLiteral("Vantor: 10.0.9.2:8080"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(BalloonText().contains(QStringLiteral("You are using the proxy 10.0.9.2:8080.")),
                                 5000);
        QVERIFY2(BalloonText().contains(QStringLiteral("The active proxy 10.0.9.1:8080 failed its check; switching "
                                                       "to the next working proxy.")),
                 qPrintable(BalloonText()));
    }

    void theIconAnimatesWhileAProxyIsInUse() {
        TempDir files("vantor-tray");
        WriteWholeFile(files.File("l.txt"), "10.0.2.1:8080\n");
        MakeFrame();
        env->QueueAnswer(false);
        frame->LoadListFrom(QString::fromStdString(files.File("l.txt")));
        frame->ListView()->selectionModel()->select(frame->ListView()->model()->index(0, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        frame->OnCommand(ID_SET_ACTIVE);
        QTRY_VERIFY(frame->Tray()->IsAnimating());
        QCOMPARE(frame->Tray()->AnimationInterval(), 500);
        frame->OnCommand(ID_DIRECT_CONNECTION);
        QTRY_VERIFY(!frame->Tray()->IsAnimating());
    }
};

int main(int argc, char** argv) {
    PrivateDesktop desktop;
    g_trouble = desktop.StartWindowManagerDesktop(true);
    return RunOnPrivateDesktop<TrayTest>(desktop, argc, argv);
}

#include "TrayTest.moc"
