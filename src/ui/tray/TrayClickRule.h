#pragma once

#include <cstdint>

// Which activations of the tray icon toggle the main window.  A single click
// toggles at once, as Linux desktops expect; the click that starts a
// double-click has already toggled, so the double-click that follows within
// the double-click time adds nothing.  A double-click that comes without a
// click before it (some trays report only the double-click) toggles.
class CTrayClickRule {
public:
    enum class Event { Click, DoubleClick };

    // nowMs: a steady clock in ms; doubleClickMs: the desktop's double-click time.
    bool Toggles(Event event, int64_t nowMs, int doubleClickMs) {
        if (event == Event::Click) {
            lastClickMs_ = nowMs;
            return true;
        }
        const bool sameGesture = lastClickMs_ >= 0 && nowMs - lastClickMs_ <= 2 * static_cast<int64_t>(doubleClickMs);
        lastClickMs_ = -1;
        return !sameGesture;
    }

private:
    int64_t lastClickMs_ = -1;
};
