#pragma once

#include <QDBusConnection>
#include <QString>

#include "ui/hotkey/SwitchHotKey.h"

class QDBusMessage;

// The switching hot key through the desktop portal's GlobalShortcuts
// interface: Vantor asks for one shortcut with Shift+F9 as the preferred
// trigger, the desktop decides the key (often after asking the user) and
// reports it, and the desktop's shortcut service tells of every press,
// whichever program has the focus.  Works on Wayland, where an X11 grab
// sees keys only while an X window has the focus.
class CPortalHotKey final : public CSwitchHotKey {
    Q_OBJECT
public:
    // Whether the session's desktop portal offers global shortcuts; asks it,
    // waiting a few seconds at most.
    static bool Offered(const QDBusConnection& bus);

    // Starts the session and the binding; bound() or refused() follows.
    // parentWindow: the portal's window identifier ("x11:<id>"), or empty.
    CPortalHotKey(const QDBusConnection& bus, const QString& parentWindow);
    ~CPortalHotKey() override;

    HotKeyRoute route() const override { return HotKeyRoute::kShortcutService; }
    // The key as the desktop describes it; empty before bound() or when the
    // desktop bound the shortcut without a key yet.
    QString trigger() const { return trigger_; }

signals:
    void bound();
    // The desktop or the user declined, or the portal failed; no press will
    // come.
    void refused();
    // The user chose another key in the desktop's settings.
    void triggerChanged();

private slots:
    void OnResponse(const QDBusMessage& message);
    void OnActivated(const QDBusMessage& message);
    void OnShortcutsChanged(const QDBusMessage& message);

private:
    enum class Stage { kCreating, kBinding, kBound, kRefused };

    // Calls a portal method whose answer comes as a Request's Response
    // signal; the signal is awaited before the call goes out.
    void Request(const QString& method, QList<QVariant> arguments, QVariantMap options);
    void Bind();
    void Refuse();
    bool TakeTrigger(const QVariant& shortcuts);

    QDBusConnection bus_;
    QString parentWindow_;
    QString session_;
    QString awaitedPath_;
    QString trigger_;
    Stage stage_ = Stage::kCreating;
};
