// The desktop proxy setting in a Wayland session: GSettings belongs to the
// user, not to a display server, so the whole switch path works the same
// with WAYLAND_DISPLAY set and no X server at all.  The window runs
// offscreen; the setting goes to GSettings' keyfile, which the `gsettings`
// program reads back as any other program of the session would.
#include <QApplication>
#include <QItemSelectionModel>
#include <QTest>

#include <cstdlib>
#include <string>

#include "common/CommandIds.h"
#include "support/PrivateDesktop.h"
#include "support/TempDir.h"
#include "switching/ProxySwitcher.h"
#include "ui/UiTestEnv.h"
#include "ui/list/QuickList.h"

namespace {
std::string Gsettings(std::initializer_list<std::string> args) {
    std::vector<std::string> argv{"gsettings"};
    argv.insert(argv.end(), args);
    std::string out;
    RunProgram(argv, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// What programs of the session now read: "mode host:port".
std::string SessionProxy() {
    return Gsettings({"get", "org.gnome.system.proxy", "mode"}) + " " +
           Gsettings({"get", "org.gnome.system.proxy.http", "host"}) + ":" +
           Gsettings({"get", "org.gnome.system.proxy.http", "port"});
}
}  // namespace

class WaylandSessionTest : public QObject {
    Q_OBJECT
private slots:
    void theSwitchReachesTheDesktopWithoutAnyXServer() {
        UiTestEnv env;
        // GSettings as on a desktop: a store that other programs read.
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        QVERIFY(std::getenv("DISPLAY") == nullptr);
        // The user's own proxy, which Vantor puts back when it is done.
        Gsettings({"set", "org.gnome.system.proxy.http", "host", "192.0.2.80"});
        Gsettings({"set", "org.gnome.system.proxy.http", "port", "3128"});
        Gsettings({"set", "org.gnome.system.proxy", "mode", "manual"});
        const std::string users = SessionProxy();
        QCOMPARE(users, std::string("'manual' '192.0.2.80':3128"));

        TempDir files("vantor-wayland");
        WriteWholeFile(files.File("l.txt"), "10.0.5.1:8080\n10.0.5.2:3128\n");
        MainFrameOptions options = env.Options();
        options.systemProxy = nullptr;  // the session's own choice of desktop setting
        auto frame = env.ShowWindow(std::move(options));
        QVERIFY(frame);
        QCOMPARE(frame->Switcher()->Desktop().Name(), std::string("GSettings"));
        env.QueueAnswer(false);
        frame->LoadListFrom(QString::fromStdString(files.File("l.txt")));
        CQuickList* list = frame->ListView();

        // By hand: the first proxy becomes the desktop's.
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        frame->OnCommand(ID_SET_ACTIVE);
        QCOMPARE(SessionProxy(), std::string("'manual' '10.0.5.1':8080"));
        // By Shift+F9, here the window's own shortcut: the next one.
        list->SelectAllRows();
        frame->OnCommand(ID_ENABLE_AUTO_SWITCH);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        QTest::keyClick(frame.get(), Qt::Key_F9, Qt::ShiftModifier);
        QTRY_COMPARE(SessionProxy(), std::string("'manual' '10.0.5.2':3128"));
        // Direct connection gives the desktop back the user's own setting.
        frame->OnCommand(ID_DIRECT_CONNECTION);
        QCOMPARE(SessionProxy(), users);

        // System Check names the session as it is.
        const QString text = SystemCheckText(*frame);
        QVERIFY2(text.contains("Session: Wayland. Nothing to do.") && text.contains("Desktop proxy setting: GSettings"),
                 qPrintable(text));

        frame->OnCommand(ID_SET_ACTIVE);
        QVERIFY(SessionProxy() != users);
        QVERIFY(frame->close());
        frame.reset();
        QCOMPARE(SessionProxy(), users);
    }
};

int main(int argc, char** argv) {
    unsetenv("DISPLAY");
    unsetenv("KDE_FULL_SESSION");
    setenv("WAYLAND_DISPLAY", "wayland-vantor-test", 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    WaylandSessionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wayland_session.moc"
