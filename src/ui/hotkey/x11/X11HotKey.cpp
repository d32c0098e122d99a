/*
 * Grabs Shift+F9 on the X root window through the Qt application's xcb connection and reports
 * presses as activated(). Grab looks up a key code for F9 and grabs it once for each Caps Lock and
 * Num Lock combination. At the first refusal it still builds the object, so that its destructor
 * gives back the grabs already taken, and returns null. On success the object becomes the
 * application's native event filter, where nativeEventFilter turns matching presses into
 * activated(); the destructor removes the filter and ungrabs.
 */
#include "ui/hotkey/x11/X11HotKey.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>

namespace {
constexpr uint32_t kKeysymF9 = 0xFFC6;
// Caps Lock and Num Lock (Mod2 on every common layout) must not stop the key.
constexpr uint16_t kIgnoredLocks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers a press is judged by; lock bits are left out, so Caps Lock or Num Lock never stop
// the match.
constexpr uint16_t kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
}  // namespace

// Fetches the keysym rows of every key code from min_keycode to max_keycode and returns the first
// code with keysym in any column. Example: min_keycode 8 and a match in row 67 give 75. A failed
// request or no match gives 0.
uint8_t X11KeycodeForKeysym(xcb_connection_t* connection, uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    uint8_t first = setup->min_keycode;
    int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, first, static_cast<uint8_t>(count)), nullptr);
    if (!reply) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    int perCode = reply->keysyms_per_keycode;
    uint8_t found = 0;
    for (int i = 0; i < count && !found; ++i)
        for (int j = 0; j < perCode; ++j)
            if (syms[i * perCode + j] == keysym) {
                found = static_cast<uint8_t>(first + i);
                break;
            }
    // xcb replies are allocated with malloc and belong to the caller, hence free.
    std::free(reply);
    return found;
}

std::unique_ptr<CSwitchHotKey> CX11HotKey::Grab() {
    // The native interface is null off X11, so any other session gets null here.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    uint8_t keycode = X11KeycodeForKeysym(connection, kKeysymF9);
    if (keycode == 0) return nullptr;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    std::vector<uint16_t> grabbed;
    bool refused = false;
    for (uint16_t locks : kIgnoredLocks) {
        uint16_t modifiers = XCB_MOD_MASK_SHIFT | locks;
        // xcb_request_check waits for the server's answer, so a refused grab shows up here at once
        // and not later as an unchecked error.
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
        if (error) {
            std::free(error);  // BadAccess: another program holds this combination
            refused = true;
            break;
        }
        grabbed.push_back(modifiers);
    }
    // Built even when refused, so that its destructor ungrabs the combinations held in grabbed.
    std::unique_ptr<CX11HotKey> hotKey(new CX11HotKey(connection, root, keycode, std::move(grabbed)));
    if (refused) return nullptr;  // the destructor gives back what was taken
    QCoreApplication::instance()->installNativeEventFilter(hotKey.get());
    return hotKey;
}

CX11HotKey::CX11HotKey(xcb_connection_t* connection, uint32_t root, uint8_t keycode, std::vector<uint16_t> modifiers)
    : connection_(connection), root_(root), keycode_(keycode), modifiers_(std::move(modifiers)) {}

CX11HotKey::~CX11HotKey() {
    // Without the application the X connection is already closed, and the
    // server dropped the grabs with it.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    app->removeNativeEventFilter(this);
    Release();
}

void CX11HotKey::Release() {
    // Clearing the list makes a second Release a no-op; the flush sends the buffered ungrab
    // requests straight away.
    for (uint16_t modifiers : modifiers_) xcb_ungrab_key(connection_, keycode_, root_, modifiers);
    modifiers_.clear();
    xcb_flush(connection_);
}

bool CX11HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // Masking with 0x7F clears the bit the server sets on events sent by another client, so such
    // presses count as well.
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Shift must be set and Control, Mod1 and Mod4 must be clear. Example: Shift plus Caps Lock
    // matches, while Shift plus Control does not.
    if (key->detail != keycode_ || (key->state & kRelevantModifiers) != XCB_MOD_MASK_SHIFT) return false;
    emit activated();
    // Returning true stops Qt from passing the press on to any other handler.
    return true;
}
