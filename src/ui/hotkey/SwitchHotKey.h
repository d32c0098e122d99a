#pragma once

#include <QObject>
#include <memory>

class QWidget;

// Shift+F9, the key that switches to the next proxy.  On an X11 session it
// is grabbed for the whole desktop, so that it works while another program
// has the focus; elsewhere, or when another program already holds the key,
// it is a shortcut of the main window.  Failing to grab never stops start.
class CSwitchHotKey : public QObject {
    Q_OBJECT
public:
    enum class Scope { kDesktop, kWindow };

    // The best form the session allows; the window is where the shortcut
    // lives when the desktop-wide grab is not possible.
    static std::unique_ptr<CSwitchHotKey> Create(QWidget* window);

    virtual Scope scope() const = 0;

signals:
    void activated();

protected:
    using QObject::QObject;
};
