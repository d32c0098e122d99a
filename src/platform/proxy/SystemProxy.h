#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The desktop's proxy setting as a program that follows it uses it.
struct DesktopProxySetting {
    bool manual = false;  // an http proxy is set and on
    std::string host;
    int port = 0;
    // Hosts, domains and networks that go direct ("localhost", "*.local",
    // "127.0.0.0/8", ...), as the desktop stores them.
    std::vector<std::string> ignoreHosts;
};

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
    // Proxy on: http and https both go to host:port, effective at once.
    // False when the value was refused or could not be stored.
    virtual bool SetProxy(std::string_view host, std::string_view port) = 0;
    // Proxy off; the stored host and port stay as they were so that the
    // user's last proxy is still there to turn on again.
    virtual bool SetDirect() = 0;
    // The setting as it is now; not manual when none is set or it cannot be
    // read.  May be called from any thread.
    virtual DesktopProxySetting Read() const { return {}; }
};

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
