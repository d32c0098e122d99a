#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include "ui/tray/TrayClickRule.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;
class CCommandTable;

// The notification-area icon with its menu, balloons and the traffic
// animation shown while a proxy is in use.  On a desktop without a tray it
// exists without an icon: balloons go to the desktop's notifications and
// hiding the window to the tray minimises it instead.
class CSystemTray : public QObject {
    Q_OBJECT
public:
    CSystemTray(QWidget* window, CCommandTable* commands, QObject* parent = nullptr);
    ~CSystemTray() override;

    // Whether the icon sits in a tray now: a tray host that went away
    // during the session (a restarted panel, a disabled extension) leaves
    // no tray to hide the window in.
    bool HasIcon() const;
    // Where the icon is on the screen; empty without an icon.
    QRect IconGeometry() const;
    QMenu* Menu() const { return menu_; }
    // Brings the menu up to date as it is about to be shown.
    void PrepareMenu();
    void ShowBalloon(const QString& text);
    // The tooltip names the active proxy; an empty address means the
    // direct connection.
    void ShowActiveProxy(const QString& address);
    QString ToolTip() const { return toolTip_; }
    // What the icon does on a click or double-click of the left button: the
    // default item's command, once per gesture.
    void OnActivated(int reason);
    // Cycles the three frames every interval ms until StopAnimation.
    void Animate(int intervalMs);
    void StopAnimation();
    bool IsAnimating() const { return animation_.isActive(); }
    int AnimationInterval() const { return animation_.interval(); }
    // Hides the window into the tray (minimises it where there is none).
    void MinimiseToTray();
    // Whether the window is on the desktop (shown or minimised there) rather
    // than hidden in the tray.
    bool WindowShown() const;
    void RestoreFromTray();
    void Remove();

    // Adds the switch-list entries to the menu before it is shown.
    std::function<void(QMenu* menu)> extendMenu;

private:
    void BuildMenu();
    void ShowFrame(int frame);

    QPointer<QWidget> window_;
    CCommandTable* commands_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QTimer animation_;
    int frame_ = 0;
    CTrayClickRule clicks_;
    QElapsedTimer clock_;
    QString toolTip_;
    QString lastBalloon_;
    QElapsedTimer balloonClock_;
};
