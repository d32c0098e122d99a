// The switching hot key through the desktop portal: Debian's
// xdg-desktop-portal on a session bus of the test's own sends GlobalShortcuts
// to a shortcut service of the test's own (PrivatePortal, ShortcutsBackend).
// The test presses the key through that service and sees Vantor switch
// proxies; the window runs offscreen in a Wayland-like session, so no X11
// grab can play a part.
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/CommandIds.h"
#include "support/PrivatePortal.h"
#include "support/TempDir.h"
#include "switching/ProxySwitcher.h"
#include "ui/UiTestEnv.h"
#include "ui/frame/CommandTable.h"
#include "ui/frame/LogPane.h"
#include "ui/help/HelpWindow.h"
#include "ui/hotkey/SessionHotKey.h"
#include "ui/hotkey/portal/PortalHotKey.h"
#include "ui/list/QuickList.h"
#include "ui/tray/SystemTray.h"

namespace {
PrivatePortal g_desktop;  // the session bus of the program (QDBusConnection::sessionBus)
PrivatePortal g_plain;    // a portal without a shortcut service
std::string g_trouble;
}  // namespace

class PortalHotKeyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestEnv> env;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<QDBusInterface> backend;  // the user at the keyboard and in the desktop's settings

    void MakeFrame() {
        env = std::make_unique<UiTestEnv>();
        env->settings.VendorSite = "";  // the local help window, not the list service's page
        env->WriteSettings();
        frame = env->ShowWindow();
        QVERIFY(frame);
        QTRY_VERIFY_WITH_TIMEOUT(frame->HotKey()->Settled(), 20000);
    }

    // Two proxies in the switch list, neither active yet.
    void TwoProxiesToSwitch() {
        TempDir files("vantor-portal-list");
        WriteWholeFile(files.File("l.txt"), "10.0.4.1:8080\n10.0.4.2:8080\n");
        env->QueueAnswer(false);
        frame->LoadListFrom(QString::fromStdString(files.File("l.txt")));
        frame->ListView()->SelectAllRows();
        frame->OnCommand(ID_ENABLE_AUTO_SWITCH);
        QCOMPARE(frame->Switcher()->SwitchList().size(), size_t(2));
        frame->OnCommand(ID_DIRECT_CONNECTION);
    }

    QString TrayNextProxyLabel() {
        frame->Tray()->PrepareMenu();
        for (QAction* a : frame->Tray()->Menu()->actions())
            if (a->data().toInt() == ID_NEXT_PROXY) return a->text();
        return {};
    }

    int BoundSessions() { return QDBusReply<int>(backend->call(QStringLiteral("BoundSessions"))).value(); }

    int LogCount(const QString& line) { return frame->LogPane()->Text().count(line); }

private slots:
    void initTestCase() {
        if (!g_trouble.empty()) QFAIL(g_trouble.c_str());
        // The program's connection, made before the window's test set-up
        // takes the bus address out of the environment.
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(QString::fromLatin1(PrivatePortal::kBackendName)), 10000);
        backend = std::make_unique<QDBusInterface>(QString::fromLatin1(PrivatePortal::kBackendName),
                                                   QStringLiteral("/org/vantor/ShortcutsBackend"),
                                                   QStringLiteral("org.vantor.test.ShortcutsBackend"), bus);
    }

    void cleanup() {
        frame.reset();
        env.reset();
    }

    void onlyAPortalWithAShortcutServiceOffersTheHotKey() {
        QVERIFY(CPortalHotKey::Offered(QDBusConnection::sessionBus()));
        const QDBusConnection plain = QDBusConnection::connectToBus(
            QString::fromStdString(g_plain.Address()), QStringLiteral("plain-portal"));
        QVERIFY(plain.isConnected());
        QVERIFY(!CPortalHotKey::Offered(plain));
        // There the window's own shortcut is all there is, and it says so.
        QWidget window;
        CSessionHotKey hotKey(&window, plain);
        QTRY_VERIFY(hotKey.Settled());
        QCOMPARE(hotKey.Route(), HotKeyRoute::kWindowOnly);
        QCOMPARE(hotKey.RouteText(),
                 QStringLiteral("Switching hot key: no global hot key on this desktop: use the tray menu"));
    }

    void theKeyTheDesktopBoundSwitchesProxies() {
        backend->call(QStringLiteral("Decline"), false);
        MakeFrame();
        const QString routeLine = QStringLiteral("Switching hot key: Ctrl+Alt+P through the desktop's shortcut service");
        QCOMPARE(frame->HotKey()->Route(), HotKeyRoute::kShortcutService);
        QCOMPARE(LogCount(routeLine + "\r\n"), 1);
        // Vantor asked for Shift+F9; the desktop chose another key.
        QCOMPARE(QDBusReply<QString>(backend->call(QStringLiteral("AskedTrigger"))).value(), QStringLiteral("SHIFT+F9"));
        QCOMPARE(QDBusReply<QString>(backend->call(QStringLiteral("AskedDescription"))).value(),
                 QStringLiteral("Switch to the next proxy"));
        QCOMPARE(TrayNextProxyLabel(), QStringLiteral("Next proxy (Ctrl+Alt+P)"));
        frame->OnCommand(ID_HELP);
        QTRY_VERIFY(frame->HelpWindow() && frame->HelpWindow()->isVisible());
        QCOMPARE(frame->HelpWindow()->HotKeyLine(), routeLine);
        frame->HelpWindow()->close();
        QVERIFY(SystemCheckText(*frame).contains(routeLine + ". To choose another key"));

        TwoProxiesToSwitch();
        backend->call(QStringLiteral("Press"));
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(env->desktop->Current()), QStringLiteral("proxy 10.0.4.1:8080"),
                                  5000);
        backend->call(QStringLiteral("Press"));
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(env->desktop->Current()), QStringLiteral("proxy 10.0.4.2:8080"),
                                  5000);
        // Only the shortcut's press switches, not its release.
        QTest::qWait(300);
        QCOMPARE(QString::fromStdString(env->desktop->Current()), QStringLiteral("proxy 10.0.4.2:8080"));

        // The user moves the shortcut in the desktop's settings: the tray
        // follows, the log told once at start and stays as it was.
        backend->call(QStringLiteral("ChangeKey"), QStringLiteral("Meta+F9"));
        QTRY_COMPARE(TrayNextProxyLabel(), QStringLiteral("Next proxy (Meta+F9)"));
        QCOMPARE(LogCount(QStringLiteral("Switching hot key: ")), 1);
        backend->call(QStringLiteral("Press"));
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(env->desktop->Current()), QStringLiteral("proxy 10.0.4.1:8080"),
                                  5000);

        // Closing the window ends its session: the desktop forgets the shortcut.
        QCOMPARE(BoundSessions(), 1);
        frame.reset();
        QTRY_COMPARE(BoundSessions(), 0);
    }

    void aDeclinedShortcutLeavesTheWindowsKeyAndTheTrayMenu() {
        backend->call(QStringLiteral("Decline"), true);
        MakeFrame();
        backend->call(QStringLiteral("Decline"), false);
        QCOMPARE(frame->HotKey()->Route(), HotKeyRoute::kWindowOnly);
        QCOMPARE(LogCount(QStringLiteral("Switching hot key: no global hot key on this desktop: use the tray menu\r\n")),
                 1);
        QCOMPARE(TrayNextProxyLabel(), QStringLiteral("Next proxy"));
        TwoProxiesToSwitch();
        // The tray menu's item and the window's Shift+F9 both switch.
        frame->Commands()->Main(ID_NEXT_PROXY)->trigger();
        QTRY_COMPARE(QString::fromStdString(env->desktop->Current()), QStringLiteral("proxy 10.0.4.1:8080"));
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        QTest::keyClick(frame.get(), Qt::Key_F9, Qt::ShiftModifier);
        QTRY_COMPARE(QString::fromStdString(env->desktop->Current()), QStringLiteral("proxy 10.0.4.2:8080"));
    }
};

int main(int argc, char** argv) {
    if (!g_plain.Start({})) g_trouble = "dbus-daemon could not start (tools/install-deps.sh installs it)";
    if (!g_desktop.Start(SHORTCUTS_BACKEND)) g_trouble = "dbus-daemon or the test's shortcut service could not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", g_desktop.Address().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("WAYLAND_DISPLAY", "wayland-vantor-test", 1);
    unsetenv("DISPLAY");
    QApplication app(argc, argv);
    PortalHotKeyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PortalHotKeyTest.moc"
