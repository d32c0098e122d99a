/*
 * Runs the GlobalShortcuts portal handshake as a small state machine kept in stage_. The
 * constructor subscribes to Activated and ShortcutsChanged and then sends CreateSession. Every
 * portal call goes through Request, which works out the path of the answering Request object,
 * subscribes to its Response signal before the call goes out, and keeps that path in awaitedPath_.
 * OnResponse moves kCreating to kBinding by storing the session handle and calling Bind, then
 * kBinding to kBound by reading the trigger and emitting bound(); any non-zero response or failed
 * call ends in Refuse. Presses and trigger changes count only once bound and only for this
 * session, and the destructor closes the session.
 */
#include "ui/hotkey/portal/PortalHotKey.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUuid>

#include "ui/hotkey/portal/PortalShortcut.h"

namespace {
// The id the shortcut is bound under; Activated and ShortcutsChanged name the shortcut by it, so
// Bind, TakeTrigger and OnActivated must all use this same value.
constexpr char kShortcutId[] = "next-proxy";
// A portal started by D-Bus activation at this first call takes a moment.
constexpr int kOfferedTimeoutMs = 3000;

// A new random token for each call, so handles differ between calls; Id128 gives bare hex digits
// with no braces or dashes, which can stand in an object path.
QString Token() { return QStringLiteral("vantor_") + QUuid::createUuid().toString(QUuid::Id128); }

// Where the portal publishes the Request object of a call made with token,
// by the rule of org.freedesktop.portal.Request.
QString RequestPath(const QDBusConnection& bus, const QString& token) {
    // The unique bus name loses its leading colon and its dots become underscores, e.g. ":1.42"
    // becomes "1_42" as the path element.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
}

// Object paths arrive as "o" from current portals and as "s" from old ones.
QString PathText(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
    return value.toString();
}

template <typename T>
T Demarshalled(const QVariant& value) {
    // Nested values in a message's arguments, such as a{sv} or a(sa{sv}), can arrive still packed
    // in a QDBusArgument and need qdbus_cast; values Qt already converted are taken as they are.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) return qdbus_cast<T>(value.value<QDBusArgument>());
    return value.value<T>();
}
}  // namespace

// Reads the interface's version property in a blocking call: any proper reply means the portal
// exports GlobalShortcuts, while an error reply, a timeout or no bus gives false.
bool CPortalHotKey::Offered(const QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(portal::kService),
                                                      QString::fromLatin1(portal::kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(portal::kShortcutsInterface) << QStringLiteral("version");
    return bus.call(get, QDBus::Block, kOfferedTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

CPortalHotKey::CPortalHotKey(const QDBusConnection& bus, const QString& parentWindow)
    : bus_(bus), parentWindow_(parentWindow) {
    // The shortcut type must be known to Qt D-Bus before Bind marshals the list and before
    // TakeTrigger unpacks answers.
    RegisterPortalShortcutType();
    const QString service = QString::fromLatin1(portal::kService);
    const QString path = QString::fromLatin1(portal::kPath);
    const QString interface = QString::fromLatin1(portal::kShortcutsInterface);
    // These subscriptions last the object's life; OnActivated and OnShortcutsChanged filter by
    // stage and session themselves.
    bus_.connect(service, path, interface, QStringLiteral("Activated"), this, SLOT(OnActivated(QDBusMessage)));
    bus_.connect(service, path, interface, QStringLiteral("ShortcutsChanged"), this,
                 SLOT(OnShortcutsChanged(QDBusMessage)));
    // session_handle_token names the session object; it is separate from the handle_token that
    // Request adds for the Request object, and the resulting handle is read in OnResponse.
    Request(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), Token()}});
}

CPortalHotKey::~CPortalHotKey() {
    // session_ stays empty until CreateSession has answered with a handle, so before that there is
    // nothing to close.
    if (session_.isEmpty()) return;
    // The desktop forgets the session's shortcut with the session.
    bus_.send(QDBusMessage::createMethodCall(QString::fromLatin1(portal::kService), session_,
                                             QString::fromLatin1(portal::kSessionInterface), QStringLiteral("Close")));
}

void CPortalHotKey::Request(const QString& method, QList<QVariant> arguments, QVariantMap options) {
    const QString token = Token();
    // The portal builds the Request object's path from this token, which is why RequestPath can
    // give it before the call is made.
    options.insert(QStringLiteral("handle_token"), token);
    awaitedPath_ = RequestPath(bus_, token);
    // Subscribing before the call goes out means an immediate Response cannot slip past; only one
    // request is in flight at a time, because Bind runs from OnResponse after the previous
    // subscription was dropped.
    bus_.connect(QString::fromLatin1(portal::kService), awaitedPath_, QString::fromLatin1(portal::kRequestInterface),
                 QStringLiteral("Response"), this, SLOT(OnResponse(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portal::kService),
                                                       QString::fromLatin1(portal::kPath),
                                                       QString::fromLatin1(portal::kShortcutsInterface), method);
    // The options map is the last argument of both CreateSession and BindShortcuts.
    arguments.append(options);
    call.setArguments(arguments);
    // The direct reply, the Request handle, is not read; the result arrives as Response, so only
    // an error in the call matters here.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // A failed call after bound() or refused() changes nothing, because Refuse ignores both
        // stages.
        if (w->isError()) Refuse();
    });
}

void CPortalHotKey::OnResponse(const QDBusMessage& message) {
    // A message for another path, or one without both response code and results, leaves the state
    // and the subscription as they are.
    if (message.path() != awaitedPath_ || message.arguments().size() < 2) return;
    bus_.disconnect(QString::fromLatin1(portal::kService), awaitedPath_, QString::fromLatin1(portal::kRequestInterface),
                    QStringLiteral("Response"), this, SLOT(OnResponse(QDBusMessage)));
    awaitedPath_.clear();
    const uint response = message.arguments().at(0).toUInt();
    const QVariantMap results = Demarshalled<QVariantMap>(message.arguments().at(1));
    // Any non-zero code, whether the user cancelled or the portal failed, ends the attempt.
    if (response != 0) {
        Refuse();
    } else if (stage_ == Stage::kCreating) {
        // The handle may come typed as an object path or as a string; an empty one cannot be
        // closed or bound, so it counts as a refusal.
        session_ = PathText(results.value(QStringLiteral("session_handle")));
        if (session_.isEmpty()) return Refuse();
        Bind();
    } else if (stage_ == Stage::kBinding) {
        // The trigger may still be empty when the desktop bound the shortcut without a key;
        // bound() is emitted either way.
        TakeTrigger(results.value(QStringLiteral("shortcuts")));
        stage_ = Stage::kBound;
        emit bound();
    }
}

void CPortalHotKey::Bind() {
    // The stage is set before the request so that OnResponse reads the answer as the binding's.
    stage_ = Stage::kBinding;
    const PortalShortcutList shortcuts{
        {QString::fromLatin1(kShortcutId),
         {{QStringLiteral("description"), QStringLiteral("Switch to the next proxy")},
          // Written as the portal takes triggers: modifiers in capitals, joined by "+".
          {QStringLiteral("preferred_trigger"), QStringLiteral("SHIFT+F9")}}}};
    // BindShortcuts takes the session as an object path, the shortcut list and the parent window
    // identifier; Request appends the options map with its handle_token.
    Request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), parentWindow_}, {});
}

void CPortalHotKey::Refuse() {
    // refused() fires at most once, and never after bound(), so a late error cannot undo a working
    // binding.
    if (stage_ == Stage::kRefused || stage_ == Stage::kBound) return;
    stage_ = Stage::kRefused;
    emit refused();
}

// Looks only at the entry with kShortcutId and returns true only when its trigger_description
// differs from the stored one. Example: stored "" and answer "Shift+F9" stores the new text and
// returns true; the same answer again returns false. A list without that id, or one that cannot be
// unpacked, returns false and keeps trigger_.
bool CPortalHotKey::TakeTrigger(const QVariant& shortcuts) {
    for (const PortalShortcut& s : Demarshalled<PortalShortcutList>(shortcuts)) {
        if (s.id != QLatin1String(kShortcutId)) continue;
        const QString trigger = s.properties.value(QStringLiteral("trigger_description")).toString();
        if (trigger == trigger_) return false;
        trigger_ = trigger;
        return true;
    }
    return false;
}

void CPortalHotKey::OnActivated(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The first two arguments are the session handle and the shortcut id; presses before kBound,
    // or for another session, are dropped.
    if (stage_ != Stage::kBound || args.size() < 2) return;
    if (PathText(args.at(0)) == session_ && args.at(1).toString() == QLatin1String(kShortcutId)) emit activated();
}

void CPortalHotKey::OnShortcutsChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The second argument is the session's whole shortcut list; triggerChanged() follows only when
    // this shortcut's description really changed.
    if (stage_ != Stage::kBound || args.size() < 2 || PathText(args.at(0)) != session_) return;
    if (TakeTrigger(args.at(1))) emit triggerChanged();
}
