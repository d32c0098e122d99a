#include "ui/hotkey/SessionHotKey.h"

#include <QGuiApplication>
#include <QWidget>

#include "ui/hotkey/SwitchHotKey.h"
#include "ui/hotkey/portal/PortalHotKey.h"

namespace {
// The portal's identifier of the window its dialog belongs to; on Wayland
// that needs a handle Qt does not export, and an empty one is allowed.
QString PortalParentWindow(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}
}  // namespace

CSessionHotKey::CSessionHotKey(QWidget* window, const QDBusConnection& bus) : window_(window) {
    if (!CPortalHotKey::Offered(bus)) {
        UseRoute(CSwitchHotKey::Create(window));
        // Whoever made this object hears of the route once it is connected.
        QMetaObject::invokeMethod(this, &CSessionHotKey::Settle, Qt::QueuedConnection);
        return;
    }
    auto portal = std::make_unique<CPortalHotKey>(bus, PortalParentWindow(window));
    portal_ = portal.get();
    connect(portal_, &CPortalHotKey::bound, this, &CSessionHotKey::Settle);
    connect(portal_, &CPortalHotKey::refused, this, [this] {
        portal_ = nullptr;
        // Deleting the refused route inside its own signal is left to the
        // event loop.
        route_.release()->deleteLater();
        if (window_) UseRoute(CSwitchHotKey::Create(window_));
        Settle();
    });
    UseRoute(std::move(portal));
}

CSessionHotKey::~CSessionHotKey() = default;

void CSessionHotKey::UseRoute(std::unique_ptr<CSwitchHotKey> route) {
    route_ = std::move(route);
    if (route_) connect(route_.get(), &CSwitchHotKey::activated, this, &CSessionHotKey::activated);
}

void CSessionHotKey::Settle() {
    if (settled_) return;
    settled_ = true;
    emit settled();
}

HotKeyRoute CSessionHotKey::Route() const { return route_ ? route_->route() : HotKeyRoute::kWindowOnly; }

QString CSessionHotKey::Trigger() const {
    return portal_ ? portal_->trigger() : QString::fromLatin1(kSwitchHotKeyText);
}

QString CSessionHotKey::RouteText() const {
    return QString::fromStdString(HotKeyRouteText(Route(), Trigger().toStdString()));
}
