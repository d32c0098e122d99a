#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The names of the desktop portal's GlobalShortcuts interface, as
// xdg-desktop-portal publishes them, and the one element type it passes
// around: a shortcut id with its properties, D-Bus "(sa{sv})".
namespace portal {
inline constexpr char kService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
inline constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
inline constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
// What a backend implements behind the portal.
inline constexpr char kBackendShortcutsInterface[] = "org.freedesktop.impl.portal.GlobalShortcuts";
}  // namespace portal

struct PortalShortcut {
    QString id;
    QVariantMap properties;  // description, preferred_trigger; trigger_description in answers
};
using PortalShortcutList = QList<PortalShortcut>;
Q_DECLARE_METATYPE(PortalShortcut)

inline QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Makes the type known to Qt D-Bus; safe to call more than once.
void RegisterPortalShortcutType();
