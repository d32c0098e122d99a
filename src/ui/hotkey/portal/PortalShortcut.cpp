#include "ui/hotkey/portal/PortalShortcut.h"

#include <QDBusMetaType>

void RegisterPortalShortcutType() {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
    // Exported slots name the list by its alias.
    qRegisterMetaType<PortalShortcutList>("PortalShortcutList");
}
