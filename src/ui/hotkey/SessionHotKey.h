#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "platform/SessionCheck.h"

class QWidget;
class CSwitchHotKey;
class CPortalHotKey;

// The switching hot key by the best route the session offers, chosen once at
// start: the desktop's shortcut service where the desktop portal offers it,
// else the X11 grab or the window's shortcut.  When the desktop declines the
// shortcut, the routes without it take over.  settled() tells once that the
// route and the key are known (the shortcut service answers a while later,
// the others at once).
class CSessionHotKey : public QObject {
    Q_OBJECT
public:
    CSessionHotKey(QWidget* window, const QDBusConnection& bus);
    ~CSessionHotKey() override;

    bool Settled() const { return settled_; }
    HotKeyRoute Route() const;
    // The key as the user presses it: the one the desktop bound, or Shift+F9.
    QString Trigger() const;
    // The log's line for the route: "Switching hot key: ...".
    QString RouteText() const;

signals:
    void activated();
    void settled();

private:
    void UseRoute(std::unique_ptr<CSwitchHotKey> route);
    void Settle();

    QPointer<QWidget> window_;
    std::unique_ptr<CSwitchHotKey> route_;
    CPortalHotKey* portal_ = nullptr;  // route_ while it is the shortcut service
    bool settled_ = false;
};
