#pragma once

#include <QObject>
#include <memory>

#include "platform/SessionCheck.h"

class QWidget;

// The key that switches to the next proxy, by one route (HotKeyRoute).
// Failing to get a route never stops start.
class CSwitchHotKey : public QObject {
    Q_OBJECT
public:
    // Shift+F9 without the desktop's shortcut service: grabbed for the whole
    // desktop on X11, so that it works while another program has the focus;
    // elsewhere, or when another program already holds the key, a shortcut
    // of the main window.
    static std::unique_ptr<CSwitchHotKey> Create(QWidget* window);

    virtual HotKeyRoute route() const = 0;

signals:
    void activated();

protected:
    using QObject::QObject;
};
