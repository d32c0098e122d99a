// Balloons where the desktop has no tray: they reach the desktop's
// notification service.  The test runs on a session bus of its own
// (dbus-run-session) and plays the notification service there.
#include <QApplication>
#include <QDBusConnection>
#include <QSystemTrayIcon>
#include <QTest>

#include "common/CommandIds.h"
#include "support/TempDir.h"
#include "ui/UiTestEnv.h"
#include "ui/frame/CommandTable.h"
#include "ui/list/QuickList.h"
#include "ui/tray/SystemTray.h"

// The notification service of a desktop, as far as Vantor uses it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString app, summary, body;
        int timeout;
    };
    QList<Note> notes;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int timeout) {
        notes.append({app, summary, body, timeout});
        return uint(notes.size());
    }
};

class NotifyTest : public QObject {
    Q_OBJECT
    FakeNotifications service;
    QDBusConnection bus{QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications"))};

private slots:
    void initTestCase() {
        QVERIFY2(bus.isConnected(), "no session bus: run under dbus-run-session");
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        // The program's own connection, made before the window's test set-up
        // takes the bus address out of the environment.
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void balloonsGoToTheDesktopsNotificationsWithoutATray() {
        UiTestEnv env;
        TempDir files("vantor-notify");
        WriteWholeFile(files.File("l.txt"), "10.0.3.1:8080\n");
        CMainFrame frame(env.Options());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(!frame.Tray()->HasIcon());
        env.QueueAnswer(false);
        frame.LoadListFrom(QString::fromStdString(files.File("l.txt")));
        frame.ListView()->selectionModel()->select(frame.ListView()->model()->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        frame.OnCommand(ID_SET_ACTIVE);
        QTRY_COMPARE_WITH_TIMEOUT(service.notes.size(), 1, 10000);
        QCOMPARE(service.notes[0].app, QStringLiteral("Vantor"));
        QCOMPARE(service.notes[0].summary, QStringLiteral("Vantor"));
        QCOMPARE(service.notes[0].body, QStringLiteral("You are using the proxy 10.0.3.1:8080."));
        QCOMPARE(service.notes[0].timeout, 10000);
        frame.OnCommand(ID_DIRECT_CONNECTION);
        QTRY_COMPARE_WITH_TIMEOUT(service.notes.size(), 2, 10000);
        QCOMPARE(service.notes[1].body, QStringLiteral("You are using direct connection."));
        // Minimised instead of hidden: no word of a tray that is not there.
        frame.OnCommand(ID_HIDE_TO_TRAY);
        QTest::qWait(300);
        QCOMPARE(service.notes.size(), 2);
    }
};

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    NotifyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "NotifyTest.moc"
