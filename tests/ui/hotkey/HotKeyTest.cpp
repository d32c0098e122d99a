// Shift+F9 on a real X server.  The program starts its own Xvfb on a free
// display, runs the Qt application there and presses keys through XTEST, as
// a user at the keyboard would.  Beside it, a desktop portal with a shortcut
// service on a session bus of its own stands for a desktop (KDE Plasma on
// X11) that offers global shortcuts.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/PrivatePortal.h"
#include "ui/hotkey/SessionHotKey.h"
#include "ui/hotkey/SwitchHotKey.h"
#include "ui/hotkey/x11/X11HotKey.h"

// Passed to posix_spawnp so Xvfb inherits the test's environment.
extern char** environ;

namespace {
// Keysyms, turned into this server's keycodes at run time by X11KeycodeForKeysym.
constexpr uint32_t kKeysymF9 = 0xFFC6;
constexpr uint32_t kKeysymShiftL = 0xFFE1;
constexpr uint32_t kKeysymControlL = 0xFFE3;

// True for anything stat can reach, so it works for lock files and for socket entries alike.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// An Xvfb of this test's own, on the first display number that is free.
struct PrivateXServer {
    // Zero means no server is running; Stop relies on this.
    pid_t pid = 0;
    std::string display;

    bool Start() {
        // The first number tried depends on the pid, so test programs running side by side tend to
        // start at different displays: pid 1234 gives 1234 % 50 = 34 and a first try at :111.
        for (int n = 77 + getpid() % 50; n < 300; ++n) {
            std::string number = std::to_string(n);
            // A lock file or a socket means another X server holds this number.
            if (Exists("/tmp/.X" + number + "-lock") || Exists("/tmp/.X11-unix/X" + number)) continue;
            std::string name = ":" + number;
            const char* argv[] = {"Xvfb", name.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24", nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // Xvfb's messages go to /dev/null instead of the test's output.
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
            posix_spawn_file_actions_destroy(&actions);
            // A spawn failure, such as Xvfb not being installed, ends the search at once; another
            // display number would fail the same way.
            if (rc != 0) return false;
            // Waits up to 100 × 50 ms, about 5 s, for the server's socket to appear.
            for (int i = 0; i < 100; ++i) {
                if (Exists("/tmp/.X11-unix/X" + number)) {
                    display = name;
                    return true;
                }
                int status;
                // Xvfb quit on its own, most likely because another server took this number first;
                // the loop moves on to the next number.
                if (waitpid(pid, &status, WNOHANG) == pid) break;  // lost the race for this number
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // Also reached when the socket never appeared within the wait; that server is ended
            // before the next number is tried.
            Stop();
        }
        return false;
    }

    // Can be called more than once: pid is reset to zero after the server has been waited for.
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
};

// A second client of the same X server: it types and it can hold keys.
class OtherClient {
public:
    // A failed connection is not reported here; xcb records the error on the connection, and Ok
    // reads it.
    explicit OtherClient(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~OtherClient() { xcb_disconnect(connection_); }
    bool Ok() const { return !xcb_connection_has_error(connection_); }

    // Presses the keys in the given order and releases them in reverse, as a user holding Shift
    // and tapping F9 would. The sync makes sure the server has handled the fake events before the
    // test starts waiting for the signal.
    void Press(std::initializer_list<uint32_t> keysyms) {
        for (uint32_t k : keysyms) Fake(XCB_KEY_PRESS, k);
        for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it) Fake(XCB_KEY_RELEASE, *it);
        xcb_aux_sync();
    }
    bool GrabShiftF9() {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        uint8_t code = X11KeycodeForKeysym(connection_, kKeysymF9);
        // A checked grab of Shift+F9 on the root window: the X server refuses it while another
        // client holds the same key and modifiers, so success shows the key was free.
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 1, root, XCB_MOD_MASK_SHIFT, code, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC));
        // Only the pointer's value is compared after the free, so the result still tells whether
        // an error came back.
        std::free(error);
        return error == nullptr;
    }

private:
    void Fake(uint8_t type, uint32_t keysym) {
        uint8_t code = X11KeycodeForKeysym(connection_, keysym);
        // XTEST injects the event as if it came from the keyboard, so grabs on the server see it
        // like a real key press.
        xcb_test_fake_input(connection_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // A GetInputFocus round trip: its reply comes only after every earlier request on this
    // connection has been processed.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    xcb_connection_t* connection_;
};

// Set by main before any test runs; an empty display makes every X test skip.
std::string g_display;
PrivatePortal g_portal;
bool g_portalUp = false;
}  // namespace

class HotKeyTest : public QObject {
    Q_OBJECT
private slots:
    void grabsShiftF9ForTheWholeDesktop() {
        if (g_display.empty()) QSKIP("no Xvfb here to grab keys on");
        // The grab is on the root window, so the hot key fires even though this window is never
        // shown or focused.
        QWidget window;  // never shown: the key works without the focus
        auto hotKey = CSwitchHotKey::Create(&window);
        QCOMPARE(hotKey->route(), HotKeyRoute::kX11Grab);
        QSignalSpy spy(hotKey.get(), &CSwitchHotKey::activated);
        OtherClient keyboard(g_display);
        QVERIFY(keyboard.Ok());
        keyboard.Press({kKeysymShiftL, kKeysymF9});
        // QTRY polls for up to 3 s, giving the event time to travel from the other client through
        // the X server to Qt.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 3000);
        keyboard.Press({kKeysymShiftL, kKeysymF9});
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 3000);
    }

    void otherCombinationsAreNotTheHotKey() {
        if (g_display.empty()) QSKIP("no Xvfb here to grab keys on");
        QWidget window;
        auto hotKey = CSwitchHotKey::Create(&window);
        QCOMPARE(hotKey->route(), HotKeyRoute::kX11Grab);
        QSignalSpy spy(hotKey.get(), &CSwitchHotKey::activated);
        OtherClient keyboard(g_display);
        keyboard.Press({kKeysymF9});
        // F9 alone and Ctrl+Shift+F9 both differ from Shift+F9 in their modifiers, so neither
        // press should count.
        keyboard.Press({kKeysymControlL, kKeysymShiftL, kKeysymF9});
        // Gives the X server and Qt time to deliver any signal that should not come, before the
        // count is checked.
        QTest::qWait(300);
        QCOMPARE(spy.count(), 0);
        keyboard.Press({kKeysymShiftL, kKeysymF9});  // the grab is still there
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 3000);
    }

    void releasingTheGrabFreesTheKey() {
        if (g_display.empty()) QSKIP("no Xvfb here to grab keys on");
        QWidget window;
        {
            // The hot key object is destroyed at the end of this block, so the grab below succeeds
            // only if that release gave the key back.
            auto hotKey = CSwitchHotKey::Create(&window);
            QCOMPARE(hotKey->route(), HotKeyRoute::kX11Grab);
        }
        OtherClient other(g_display);
        QVERIFY(other.GrabShiftF9());
    }

    void aDesktopWithAShortcutServiceTakesNoX11Grab() {
        if (g_display.empty()) QSKIP("no Xvfb here to grab keys on");
        QVERIFY2(g_portalUp, "dbus-daemon or the test's shortcut service could not start");
        // A connection to the test's own portal bus, named so that it is kept apart from Qt's
        // default session bus.
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(g_portal.Address()),
                                                            QStringLiteral("portal"));
        QVERIFY(bus.isConnected());
        const QString backend = QString::fromLatin1(PrivatePortal::kBackendName);
        // The shortcut service registers its name asynchronously after the portal starts, so the
        // test waits up to 10 s for it.
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(backend), 10000);
        QWidget window;
        CSessionHotKey hotKey(&window, bus);
        // Binding through the portal takes several bus round trips, hence the long wait before the
        // route is read.
        QTRY_VERIFY_WITH_TIMEOUT(hotKey.Settled(), 20000);
        QCOMPARE(hotKey.Route(), HotKeyRoute::kShortcutService);
        QCOMPARE(hotKey.Trigger(), QString::fromLatin1(PrivatePortal::kBoundKey));
        // Shift+F9 stays free for the other programs of the X server.
        OtherClient other(g_display);
        QVERIFY(other.GrabShiftF9());
        QSignalSpy spy(&hotKey, &CSessionHotKey::activated);
        // Press on the control object makes the service emit Activated for every bound session, as
        // a desktop does when the key is pressed.
        QDBusInterface(backend, QStringLiteral("/org/vantor/ShortcutsBackend"),
                       QStringLiteral("org.vantor.test.ShortcutsBackend"), bus)
            .call(QStringLiteral("Press"));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    }

    void aKeyHeldByAnotherProgramFallsBackToTheWindow() {
        if (g_display.empty()) QSKIP("no Xvfb here to grab keys on");
        OtherClient other(g_display);
        // Another client takes Shift+F9 before the hot key is created, so the X11 grab must fail
        // and the hot key falls back to the window.
        QVERIFY(other.GrabShiftF9());
        QWidget window;
        window.resize(200, 100);
        auto hotKey = CSwitchHotKey::Create(&window);
        QCOMPARE(hotKey->route(), HotKeyRoute::kWindowOnly);
        QSignalSpy spy(hotKey.get(), &CSwitchHotKey::activated);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The key goes straight to the window through Qt, not through the X server, since only the
        // window's own shortcut is left.
        QTest::keyClick(&window, Qt::Key_F9, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 3000);
    }
};

int main(int argc, char** argv) {
    // The portal runs on a bus of its own and is started before Qt; its result is checked only by
    // the test that uses it.
    g_portalUp = g_portal.Start(SHORTCUTS_BACKEND);
    PrivateXServer server;
    if (server.Start()) {
        g_display = server.display;
        // DISPLAY and the platform must be set before QApplication is built, because the platform
        // plugin reads them when it starts.
        setenv("DISPLAY", g_display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        // Without an X server Qt still starts, and each test skips because g_display stays empty.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int rc;
    {
        QApplication app(argc, argv);
        HotKeyTest test;
        rc = QTest::qExec(&test, argc, argv);
    }
    server.Stop();
    return rc;
}

#include "HotKeyTest.moc"
