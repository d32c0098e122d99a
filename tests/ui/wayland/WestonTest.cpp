// The window on a real Wayland compositor: Debian's weston runs headless
// on a socket of the test's own and Vantor draws on it through Qt's own
// Wayland platform, with no X server anywhere.  A picture of weston's
// output shows the window drawn there; the last one is kept as
// ui-wayland-weston.png in the build folder for a person to look at.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/PrivateWayland.h"
#include "support/TempDir.h"
#include "ui/UiTestEnv.h"
#include "ui/frame/LogPane.h"
#include "ui/hotkey/SessionHotKey.h"

namespace {
std::string g_trouble;
PrivateWayland* g_compositor = nullptr;

// How many pixels of the picture have exactly this colour.
int Count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) n += (line[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
}
}  // namespace

class WestonTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!g_trouble.empty()) QFAIL(g_trouble.c_str());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    }

    void theWindowIsDrawnOnTheCompositor() {
        UiTestEnv env;
        // The first picture waits for weston's desktop to be up.
        QImage before;
        QTRY_VERIFY_WITH_TIMEOUT(!(before = QImage(QString::fromStdString(g_compositor->Screenshot()))).isNull(),
                                 20000);
        // The log pane's grey: nowhere on weston's own desktop.
        const QRgb logGrey = qRgb(100, 100, 100);
        QVERIFY(Count(before, logGrey) < 1000);

        auto frame = env.ShowWindow();
        QVERIFY(frame);
        QTRY_VERIFY(frame->HotKey()->Settled());
        QVERIFY(frame->LogPane()->Text().contains("Switching hot key: "));
        QVERIFY(SystemCheckText(*frame).contains("Session: Wayland. Nothing to do."));
        // The compositor shows what the window drew once a frame went out.
        QImage after;
        QTRY_VERIFY_WITH_TIMEOUT((after = QImage(QString::fromStdString(g_compositor->Screenshot())),
                                  Count(after, logGrey) > 20000),
                                 20000);
        const char* build = std::getenv("VANTOR_BUILD_DIR");
        if (build) after.save(QString::fromLocal8Bit(build) + QStringLiteral("/ui-wayland-weston.png"));
    }
};

int main(int argc, char** argv) {
    TempDir runtime("vantor-weston");
    PrivateWayland compositor(runtime.Path());
    g_compositor = &compositor;
    if (!compositor.Start(1200, 800)) g_trouble = "weston could not start (tools/install-deps.sh installs it)";
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", compositor.Socket().c_str(), 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    // Qt's Wayland platform is qt6-wayland; without it Qt would refuse to start.
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    int rc;
    {
        QApplication app(argc, argv);
        WestonTest test;
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "WestonTest.moc"
