// A desktop's shortcut service as far as xdg-desktop-portal forwards to it:
// org.freedesktop.impl.portal.GlobalShortcuts under a bus name of its own,
// which the portal picks through a .portal file for the test's desktop
// name.  It binds every shortcut it is asked for to the key it was started
// with (the desktop's choice, not the program's), or declines as a user who
// says no.  Tests drive it through its control object: declining, pressing
// the key (it emits Activated as a desktop does), moving the shortcut to
// another key.
//
//   vantor_test_shortcuts_backend KEY
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QSet>

#include "ui/hotkey/portal/PortalShortcut.h"

namespace {
constexpr char kBusName[] = "org.freedesktop.impl.portal.desktop.vantortest";
constexpr char kControlPath[] = "/org/vantor/ShortcutsBackend";
}  // namespace

class ShortcutsBackend;

// The desktop's side of one session; the portal closes it when the program
// closes its session or leaves the bus.
class ImplSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
    Q_PROPERTY(uint version READ version)
public:
    ImplSession(ShortcutsBackend* backend, QDBusObjectPath path) : backend_(backend), path_(std::move(path)) {}
    uint version() const { return 1; }

public slots:
    void Close();

signals:
    void Closed();

private:
    ShortcutsBackend* backend_;
    QDBusObjectPath path_;
};

class ShortcutsBackend : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit ShortcutsBackend(QString key) : key_(std::move(key)) {}
    uint version() const { return 1; }

    QString key_;
    bool decline_ = false;
    QList<QDBusObjectPath> sessions_;  // with their shortcuts bound
    QString shortcutId_;
    QVariantMap asked_;  // the properties of the last shortcut asked for

public slots:
    uint CreateSession(const QDBusObjectPath&, const QDBusObjectPath& session, const QString&, const QVariantMap&,
                       QVariantMap& results) {
        auto* implSession = new ImplSession(this, session);
        QDBusConnection::sessionBus().registerObject(session.path(), implSession,
                                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                                         QDBusConnection::ExportAllProperties);
        results.insert(QStringLiteral("session_id"), session.path());
        // xdg-desktop-portal 1.16 passes this on to the program unchecked.
        results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(PortalShortcutList{}));
        return 0;
    }

    uint BindShortcuts(const QDBusObjectPath&, const QDBusObjectPath& session, const PortalShortcutList& shortcuts,
                       const QString&, const QVariantMap&, QVariantMap& results) {
        if (decline_ || shortcuts.isEmpty()) return 1;  // the user cancelled
        shortcutId_ = shortcuts.first().id;
        asked_ = shortcuts.first().properties;
        sessions_.append(session);
        results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(Bound()));
        return 0;
    }

    uint ListShortcuts(const QDBusObjectPath&, const QDBusObjectPath&, QVariantMap& results) {
        results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(Bound()));
        return 0;
    }

signals:
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
    void Deactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void ShortcutsChanged(const QDBusObjectPath& session, const PortalShortcutList& shortcuts);

public:
    PortalShortcutList Bound() const {
        QVariantMap properties = asked_;
        properties.remove(QStringLiteral("preferred_trigger"));
        properties.insert(QStringLiteral("trigger_description"), key_);
        return {{shortcutId_, properties}};
    }
};

void ImplSession::Close() {
    backend_->sessions_.removeAll(path_);
    QDBusConnection::sessionBus().unregisterObject(path_.path());
    deleteLater();
}

// What the test drives: the user at the keyboard and in the desktop's
// settings.
class BackendControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantor.test.ShortcutsBackend")
public:
    explicit BackendControl(ShortcutsBackend* backend) : backend_(backend) {}

public slots:
    void Decline(bool decline) { backend_->decline_ = decline; }
    // The key pressed and let go, in every session bound to it.
    void Press() {
        const qulonglong now = qulonglong(QDateTime::currentMSecsSinceEpoch()) * 1000;
        for (const QDBusObjectPath& session : backend_->sessions_) {
            emit backend_->Activated(session, backend_->shortcutId_, now, {});
            emit backend_->Deactivated(session, backend_->shortcutId_, now + 80000, {});
        }
    }
    // The user chose another key in the desktop's settings.
    void ChangeKey(const QString& key) {
        backend_->key_ = key;
        for (const QDBusObjectPath& session : backend_->sessions_) emit backend_->ShortcutsChanged(session, backend_->Bound());
    }
    int BoundSessions() const { return int(backend_->sessions_.size()); }
    QString AskedTrigger() const { return backend_->asked_.value(QStringLiteral("preferred_trigger")).toString(); }
    QString AskedDescription() const { return backend_->asked_.value(QStringLiteral("description")).toString(); }

private:
    ShortcutsBackend* backend_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) return 2;
    RegisterPortalShortcutType();
    ShortcutsBackend backend(args.at(1));
    BackendControl control(&backend);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool ok =
        bus.registerObject(QString::fromLatin1(portal::kPath), &backend,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                               QDBusConnection::ExportAllProperties) &&
        bus.registerObject(QString::fromLatin1(kControlPath), &control, QDBusConnection::ExportAllSlots) &&
        bus.registerService(QString::fromLatin1(kBusName));
    if (!ok) return 1;
    return app.exec();
}

#include "ShortcutsBackend.moc"
