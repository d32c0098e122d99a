/*
 * Picks the desktop proxy backend from the session's environment, and holds the checks that the
 * backends apply to a host, a port and a read setting. ChooseSystemProxyKind only decides and
 * touches nothing. CreateSessionSystemProxy feeds it the real environment and the schema check,
 * then builds the matching backend, or CNoSystemProxy when neither desktop applies.
 */
#include "platform/proxy/SystemProxy.h"

#include <cstdlib>
#include <cstring>

#include "platform/proxy/gnome/GSettingsProxy.h"
#include "platform/proxy/kde/KdeProxyFile.h"
#include "platform/proxy/kde/KioReparseSignal.h"
#include "platform/proxy/none/NoSystemProxy.h"

namespace {
// XDG_CURRENT_DESKTOP is a colon-separated list such as "ubuntu:GNOME".
bool DesktopListNames(const char* list, std::string_view name) {
    std::string_view rest(list);
    while (!rest.empty()) {
        // Each item is compared whole and without regard to case. "ubuntu:GNOME" has no item equal
        // to "KDE", while "kde:plasma" matches at its first item. An empty item, as in "a::b",
        // never matches a non-empty name.
        size_t colon = rest.find(':');
        std::string_view item = rest.substr(0, colon);
        if (item.size() == name.size() && strncasecmp(item.data(), name.data(), name.size()) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}
}  // namespace

SystemProxyKind ChooseSystemProxyKind(const char* xdgCurrentDesktop, const char* kdeFullSession,
                                      bool gsettingsSchemaInstalled) {
    // KDE is tested first, so a KDE session uses kioslaverc even where the GNOME schema is also
    // installed. KDE_FULL_SESSION counts whenever it is set and non-empty.
    if ((xdgCurrentDesktop && DesktopListNames(xdgCurrentDesktop, "KDE")) ||
        (kdeFullSession && *kdeFullSession))
        return SystemProxyKind::kKde;
    if (gsettingsSchemaInstalled) return SystemProxyKind::kGSettings;
    return SystemProxyKind::kNone;
}

std::unique_ptr<ISystemProxy> CreateSessionSystemProxy() {
    switch (ChooseSystemProxyKind(std::getenv("XDG_CURRENT_DESKTOP"), std::getenv("KDE_FULL_SESSION"),
                                  CGSettingsProxy::SchemaInstalled())) {
    case SystemProxyKind::kKde:
        return std::make_unique<CKdeProxyFile>(CKdeProxyFile::SessionFilePath(), SessionBusAddress());
    case SystemProxyKind::kGSettings:
        return std::make_unique<CGSettingsProxy>();
    case SystemProxyKind::kNone:
        break;
    }
    return std::make_unique<CNoSystemProxy>();
}

bool ParseProxyPort(std::string_view text, int& port) {
    // Five digits at most keeps value below 100000, so the sum cannot overflow int. Leading zeros
    // pass: "08080" gives 8080. "0", "65536", "+80" and "" fail, and port is left untouched on
    // failure.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

bool IsProxyHostText(std::string_view text) {
    // Only the characters are checked, not the shape of the name, so IPv6 literals such as "::1"
    // pass, and so do texts like "a..b".
    if (text.empty() || text.size() > 255) return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == ':';
        if (!ok) return false;
    }
    return true;
}

bool HoldsProxy(const DesktopProxySetting& setting, std::string_view host, int port, DesktopProxyProtocol protocol) {
    // Host strings compare exactly and with case, so a setting of "Proxy.lan" does not hold a
    // proxy asked for as "proxy.lan".
    return setting.mode == DesktopProxyMode::kManual && setting.host == host && setting.port == port &&
           setting.protocol == protocol;
}
