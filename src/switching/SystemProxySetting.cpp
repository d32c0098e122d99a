/*
 * Splits the active proxy's address into host and port for the desktop setting, or turns the
 * setting off when no proxy is active.
 */
#include "switching/SystemProxySetting.h"

bool SetSystemProxy(ISystemProxy& desktop, std::string_view address) {
    size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return false;
    return desktop.SetProxy(address.substr(0, colon), address.substr(colon + 1));
}

bool SetSystemDirect(ISystemProxy& desktop) { return desktop.SetDirect(); }

bool ApplySystemProxy(const CProxyRecord* active, bool changeSystemProxy, ISystemProxy& desktop) {
    if (!changeSystemProxy) return true;
    return active ? SetSystemProxy(desktop, active->AddressText()) : SetSystemDirect(desktop);
}
