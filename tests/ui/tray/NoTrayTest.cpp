// A desktop without a tray: the program runs on an Xvfb of its own with a
// window manager (openbox) and no tray host, or one that quits while the
// program runs.  Every way of sending the window
// away leaves it iconic on the window manager's list, where a taskbar finds
// it, and the window manager brings it back; no path withdraws it into a
// tray that is not there.
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/CommandIds.h"
#include "DesktopTestMain.h"
#include "support/PrivateDesktop.h"
#include "ui/UiTestEnv.h"
#include "ui/frame/CommandTable.h"
#include "ui/tray/SystemTray.h"

namespace {

std::string g_trouble;  // why the desktop could not be set up, empty when it was
PrivateDesktop* g_desktop = nullptr;

xcb_connection_t* Connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        Connection(), xcb_intern_atom(Connection(), 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The 32-bit values of a window's property.
std::vector<uint32_t> Property(xcb_window_t window, const char* name) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        Connection(), xcb_get_property(Connection(), 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr);
    std::vector<uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root; }

// ICCCM's WM_STATE as the window manager set it: 1 normal, 3 iconic, 0
// withdrawn (no longer managed).
uint32_t WmState(QWidget* window) {
    const std::vector<uint32_t> state = Property(static_cast<xcb_window_t>(window->winId()), "WM_STATE");
    return state.empty() ? 0 : state.front();
}

// Whether the window manager lists the window among its clients, which is
// where taskbars take their buttons from.
bool Listed(QWidget* window) {
    const std::vector<uint32_t> clients = Property(Root(), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), static_cast<uint32_t>(window->winId())) != clients.end();
}

bool Xdotool(std::initializer_list<std::string> args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args);
    return RunProgram(argv) == 0;
}

enum class Away { WindowManagerMinimise, HideToTrayCommand, TrayMenuCommand };

}  // namespace

class NoTrayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<UiTestEnv> env;
    std::unique_ptr<CMainFrame> frame;

    bool Shown() { return frame->isVisible() && !frame->isMinimized() && WmState(frame.get()) == 1; }
    bool Iconic() { return frame->isVisible() && frame->isMinimized() && WmState(frame.get()) == 3; }

private slots:
    void initTestCase() {
        if (!g_trouble.empty()) QFAIL(g_trouble.c_str());
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    }
    void init() { env = std::make_unique<UiTestEnv>(); }
    void cleanup() {
        frame.reset();
        env.reset();
    }

    void everyWayAwayLeavesTheWindowIconicAndTheWindowManagerBringsItBack_data() {
        QTest::addColumn<int>("away");
        QTest::addRow("title-bar minimise") << int(Away::WindowManagerMinimise);
        QTest::addRow("Hide to Tray") << int(Away::HideToTrayCommand);
        QTest::addRow("tray menu's Minimize to tray") << int(Away::TrayMenuCommand);
    }

    void everyWayAwayLeavesTheWindowIconicAndTheWindowManagerBringsItBack() {
        QFETCH(int, away);
        frame = env->ShowWindow();
        QVERIFY(frame);
        QVERIFY(!frame->Tray()->HasIcon());
        QTRY_VERIFY_WITH_TIMEOUT(Shown(), 10000);
        for (int round = 0; round < 2; ++round) {  // and again, from a window that came back
            switch (Away(away)) {
            case Away::WindowManagerMinimise:
                QVERIFY(Xdotool({"windowminimize", std::to_string(frame->winId())}));
                break;
            case Away::HideToTrayCommand: frame->Commands()->Main(ID_HIDE_TO_TRAY)->trigger(); break;
            case Away::TrayMenuCommand: frame->Commands()->Main(ID_SHOW_MAIN_WINDOW)->trigger(); break;
            }
            QTRY_VERIFY_WITH_TIMEOUT(Iconic(), 10000);
            // Still the window manager's: a taskbar shows it.
            QVERIFY(Listed(frame.get()));
            QTest::qWait(300);
            QVERIFY(Iconic());
            // What a taskbar's button asks of the window manager.
            QVERIFY(Xdotool({"windowactivate", std::to_string(frame->winId())}));
            QTRY_VERIFY_WITH_TIMEOUT(Shown(), 10000);
        }
    }

    void aTrayThatGoesAwayLeavesNoWayIntoIt() {
        QVERIFY(g_desktop->StartTrayHost());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        frame = env->ShowWindow();
        QVERIFY(frame);
        QVERIFY(frame->Tray()->HasIcon());
        QTRY_VERIFY_WITH_TIMEOUT(Shown(), 10000);
        // The panel that hosted the tray quits during the session.
        g_desktop->StopProgram("trayer");
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        QVERIFY(!frame->Tray()->HasIcon());
        frame->Commands()->Main(ID_HIDE_TO_TRAY)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Iconic(), 10000);
        QVERIFY(Listed(frame.get()));
        // The window manager has settled the iconic state before the taskbar asks.
        QTest::qWait(300);
        QVERIFY(Xdotool({"windowactivate", std::to_string(frame->winId())}));
        QTRY_VERIFY_WITH_TIMEOUT(Shown(), 10000);
    }
};

int main(int argc, char** argv) {
    PrivateDesktop desktop;
    g_desktop = &desktop;
    g_trouble = desktop.StartWindowManagerDesktop(false);
    return RunOnPrivateDesktop<NoTrayTest>(desktop, argc, argv);
}

#include "NoTrayTest.moc"
