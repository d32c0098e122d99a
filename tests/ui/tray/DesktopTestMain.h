#pragma once

#include <cstdlib>

#include <QApplication>
#include <QTest>

#include "support/PrivateDesktop.h"

// Runs the Qt test Test on the private desktop, as the window shows itself
// there: on its X server when it has one, offscreen when it could not start.
// The tray of these tests is the X11 one (or none), never a session bus's.
template <class Test>
int RunOnPrivateDesktop(PrivateDesktop& desktop, int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", desktop.Display().empty() ? "offscreen" : "xcb", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    int rc;
    {
        QApplication app(argc, argv);
        Test test;
        rc = QTest::qExec(&test, argc, argv);
    }
    desktop.Stop();
    return rc;
}
