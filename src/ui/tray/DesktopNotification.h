#pragma once

#include <QString>

// Shows a message through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), where there is no tray
// to show a balloon.  Without a session bus it does nothing.  Never waits
// for the service.
void SendDesktopNotification(const QString& title, const QString& text, int timeoutMs);
