#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/hotkey/SwitchHotKey.h"

struct xcb_connection_t;

// Shift+F9 grabbed on the X11 root window, so the key reaches this program
// whichever window has the focus.  Key presses arrive through Qt's native
// event filter.
class CX11HotKey final : public CSwitchHotKey, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Null when the session is not X11, F9 has no key code, or another
    // program already grabbed Shift+F9.
    static std::unique_ptr<CSwitchHotKey> Grab();
    ~CX11HotKey() override;

    HotKeyRoute route() const override { return HotKeyRoute::kX11Grab; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    CX11HotKey(xcb_connection_t* connection, uint32_t root, uint8_t keycode, std::vector<uint16_t> modifiers);
    void Release();

    xcb_connection_t* connection_;
    uint32_t root_;
    uint8_t keycode_;
    std::vector<uint16_t> modifiers_;  // Shift with each Caps Lock / Num Lock combination
};

// The first key code that produces keysym on this X server, or 0.
uint8_t X11KeycodeForKeysym(xcb_connection_t* connection, uint32_t keysym);
