#include "ui/tray/SystemTray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QWidget>

#include "common/CommandIds.h"
#include "ui/frame/Artwork.h"
#include "ui/frame/CommandTable.h"
#include "ui/tray/DesktopNotification.h"

CSystemTray::CSystemTray(QWidget* window, CCommandTable* commands, QObject* parent)
    : QObject(parent), window_(window), commands_(commands) {
    connect(&animation_, &QTimer::timeout, this, [this] { ShowFrame((frame_ + 1) % 3); });
    BuildMenu();
    ShowActiveProxy(QString());
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    icon_ = new QSystemTrayIcon(QIcon(TrayFrame(0)), this);
    icon_->setToolTip(toolTip_);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { OnActivated(reason); });
    icon_->show();
}

bool CSystemTray::HasIcon() const { return icon_ && QSystemTrayIcon::isSystemTrayAvailable(); }

QRect CSystemTray::IconGeometry() const { return icon_ ? icon_->geometry() : QRect(); }

void CSystemTray::OnActivated(int reason) {
    CTrayClickRule::Event event;
    if (reason == QSystemTrayIcon::Trigger) {
        event = CTrayClickRule::Event::Click;
    } else if (reason == QSystemTrayIcon::DoubleClick) {
        event = CTrayClickRule::Event::DoubleClick;
    } else {
        return;
    }
    if (!clock_.isValid()) clock_.start();
    if (!clicks_.Toggles(event, clock_.elapsed(), QApplication::styleHints()->mouseDoubleClickInterval())) return;
    if (QAction* a = commands_->Main(ID_SHOW_MAIN_WINDOW)) a->trigger();
}

CSystemTray::~CSystemTray() { delete menu_; }

void CSystemTray::BuildMenu() {
    menu_ = new QMenu();
    menu_->addAction(commands_->Make(ID_DIRECT_CONNECTION, QStringLiteral("Direct connection")));
    menu_->addAction(commands_->Make(ID_AUTO_SWITCHING, QStringLiteral("Automatic switching")));
    menu_->addAction(commands_->Make(ID_SHOW_MY_IP, QStringLiteral("Show IP address")));
    // What the switching hot key does, for every desktop, with the key
    // beside it once the frame knows it.
    menu_->addAction(commands_->Make(ID_NEXT_PROXY, QStringLiteral("Next proxy")));
    menu_->addSeparator();
    QAction* show = commands_->Make(ID_SHOW_MAIN_WINDOW, QStringLiteral("Show main window"));
    show->setObjectName(QStringLiteral("tray-show-main-window"));
    QFont bold = show->font();
    bold.setBold(true);
    show->setFont(bold);
    menu_->addAction(show);
    menu_->addAction(commands_->Make(ID_APP_EXIT, QStringLiteral("Exit VNT")));
    connect(menu_, &QMenu::aboutToShow, this, &CSystemTray::PrepareMenu);
}

bool CSystemTray::WindowShown() const {
    // A window minimised by the window manager and then hidden into the tray
    // keeps its minimised state while hidden (clearing it would map the
    // window again behind Qt's back), so only whether it is shown counts;
    // a minimised window that is not hidden is still shown.
    return window_ && window_->isVisible();
}

void CSystemTray::PrepareMenu() {
    const bool shown = WindowShown();
    for (QAction* a : commands_->All(ID_SHOW_MAIN_WINDOW)) {
        if (menu_->actions().contains(a))
            a->setText(shown ? QStringLiteral("Minimize to tray") : QStringLiteral("Show main window"));
    }
    if (extendMenu) extendMenu(menu_);
}

void CSystemTray::ShowBalloon(const QString& text) {
    constexpr int kBalloonMs = 10000;
    if (icon_ && QSystemTrayIcon::supportsMessages()) {
        // A balloon replaces the one before (the desktop's notifications
        // stack instead): a notice followed at once by another, such as a
        // failover and then the proxy that took over, shows both.
        constexpr qint64 kJoinMs = 2000;
        const bool join = balloonClock_.isValid() && balloonClock_.elapsed() < kJoinMs;
        icon_->showMessage(QStringLiteral("Vantor"), join ? lastBalloon_ + QLatin1Char('\n') + text : text,
                           QSystemTrayIcon::Information, kBalloonMs);
        lastBalloon_ = text;
        balloonClock_.start();
    } else {
        SendDesktopNotification(QStringLiteral("Vantor"), text, kBalloonMs);
    }
}

void CSystemTray::ShowActiveProxy(const QString& address) {
    toolTip_ = QStringLiteral("Vantor: ") + (address.isEmpty() ? QStringLiteral("Direct connection") : address);
    if (icon_) icon_->setToolTip(toolTip_);
}

void CSystemTray::Animate(int intervalMs) {
    animation_.stop();
    frame_ = 0;
    animation_.start(intervalMs);
}

void CSystemTray::StopAnimation() {
    animation_.stop();
    ShowFrame(0);
}

void CSystemTray::ShowFrame(int frame) {
    frame_ = frame;
    if (icon_) icon_->setIcon(QIcon(TrayFrame(frame)));
}

void CSystemTray::MinimiseToTray() {
    if (!window_) return;
    if (HasIcon()) {
        window_->hide();
    } else {
        window_->showMinimized();
    }
}

void CSystemTray::RestoreFromTray() {
    if (!window_) return;
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

void CSystemTray::Remove() {
    StopAnimation();
    if (icon_) icon_->hide();
}
