#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the desktop is set to reach the web.
enum class DesktopProxyMode {
    kNone,       // direct connections
    kManual,     // one proxy, host and port below
    kAutomatic,  // a proxy auto-configuration script or WPAD, which is not followed here
};

// Which entry of the desktop's setting a proxy goes in.  GNOME and KDE keep
// one SOCKS entry without a version: Chromium and KDE programs speak SOCKS5
// to it, Firefox on "use system proxy settings" SOCKS4.
enum class DesktopProxyProtocol {
    kHttp,   // the http and https entries
    kSocks,  // the socks entry, with http and https empty
};

// The desktop's proxy setting as programs of the session read it.
struct DesktopProxySetting {
    DesktopProxyMode mode = DesktopProxyMode::kNone;
    std::string host;                      // the proxy (set in kManual)
    int port = 0;                          // 1..65535 in kManual
    std::vector<std::string> ignoreHosts;  // hosts and ranges that go direct
    // The entry host and port came from: http when one is set, else socks.
    DesktopProxyProtocol protocol = DesktopProxyProtocol::kHttp;
};

// The stored values that SetProxy and SetDirect change, each as the text of
// its stored form, so that they can be written back exactly as they were.
// A key that is missing held no value of the user's own (the desktop's
// default applied); restoring it removes the value again.
using DesktopProxyValues = std::map<std::string, std::string>;

// SaveValues adds this key to every set of values it takes.  Values without
// it were taken by a version that never wrote the socks entry (a file that a
// crash of it left behind): restoring them leaves the socks entry alone, as
// what it holds is still the user's own.
inline constexpr const char* kSocksEntrySaved = "socks-entry-saved";

// The desktop's own proxy setting, the one that browsers and other programs
// of the session follow.  One implementation per desktop family; the choice
// is made once at start from the running session.
class ISystemProxy {
public:
    virtual ~ISystemProxy() = default;

    // A short name for the log ("GSettings", "KDE", ...).
    virtual std::string Name() const = 0;
    // False for a session without any desktop proxy setting to change.
    virtual bool Available() const { return true; }
    // Proxy on, effective at once: for kHttp http and https both go to
    // host:port and the socks entry is emptied; for kSocks the socks entry
    // is host:port and http and https are emptied, so that no program takes
    // an earlier HTTP proxy before the SOCKS one.  False when the value was
    // refused or could not be stored.
    virtual bool SetProxy(std::string_view host, std::string_view port, DesktopProxyProtocol protocol) = 0;
    // Proxy off; the stored host and port stay as they were so that the
    // user's last proxy is still there to turn on again.
    virtual bool SetDirect() = 0;

    // The setting as it is now; nullopt when there is none to read (no
    // desktop setting, or one that defers to the environment's *_proxy).
    virtual std::optional<DesktopProxySetting> Read() const = 0;
    // The values SetProxy and SetDirect change, as they are now; nullopt
    // when they cannot be read.
    virtual std::optional<DesktopProxyValues> SaveValues() const = 0;
    // Writes back values taken by SaveValues, effective at once.
    virtual bool RestoreValues(const DesktopProxyValues& values) = 0;
};

// True when setting is a manual proxy at host:port in the entry of protocol.
bool HoldsProxy(const DesktopProxySetting& setting, std::string_view host, int port, DesktopProxyProtocol protocol);

enum class SystemProxyKind { kNone, kGSettings, kKde };

// Decides from the session's environment: KDE when XDG_CURRENT_DESKTOP names
// KDE or KDE_FULL_SESSION is set, else GSettings when its proxy schema is
// installed, else none.  Pure, so that every combination can be tried.
SystemProxyKind ChooseSystemProxyKind(const char* xdgCurrentDesktop, const char* kdeFullSession,
                                      bool gsettingsSchemaInstalled);

// The backend for the running session, by the rule above.
std::unique_ptr<ISystemProxy> CreateSessionSystemProxy();

// A port text that a desktop setting can hold: 1..65535 in decimal.
bool ParseProxyPort(std::string_view text, int& port);

// A host text that is safe to store: 1..255 letters, digits, '.', '-' or
// ':'.  Anything else (a line break above all) could add lines of its own
// to a settings file.
bool IsProxyHostText(std::string_view text);
