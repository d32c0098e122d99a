#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/ProxyKind.h"
#include "platform/proxy/SystemProxy.h"

// The user's own desktop proxy setting as it was before this program first
// pointed the desktop at a proxy, and the proxy this program set last.
struct RememberedDesktopProxy {
    std::string backend;  // ISystemProxy::Name() of the desktop it came from
    std::string host;     // the proxy this program set last
    int port = 0;
    DesktopProxyValues userValues;
    DesktopProxyProtocol protocol = DesktopProxyProtocol::kHttp;  // the entry it went in
};

// The desktop entry for a proxy of kind: SOCKS4 and SOCKS5 go in the socks
// entry; a proxy whose kind is not found yet goes where a bare address
// always went, the http entry.
DesktopProxyProtocol DesktopProtocolOf(ProxyKind kind);

// The remembered setting in its file (a GLib key file); nullopt when the
// file is missing or is not one.
std::optional<RememberedDesktopProxy> LoadRememberedDesktopProxy(const std::string& path);
bool SaveRememberedDesktopProxy(const std::string& path, const RememberedDesktopProxy& remembered);

// Points the desktop at this program's proxies and puts the user's own
// setting back when this program's proxy goes away, so that only what this
// program did is ever undone.  Before the desktop is first changed, the
// user's setting is written to a file in the data folder; a crash or kill
// leaves that file behind, and the next start puts the setting back from it.
class CDesktopProxyChanger {
public:
    // rememberedFile: where the user's setting is kept while this program's
    // proxy is on the desktop; a file left by an earlier run is taken up.
    CDesktopProxyChanger(std::unique_ptr<ISystemProxy> desktop, std::string rememberedFile);

    ISystemProxy& Desktop() { return *desktop_; }
    const ISystemProxy& Desktop() const { return *desktop_; }

    // Proxy on: remembers the user's own setting first (unless the desktop
    // already holds this program's proxy), then sets host:port in the entry
    // of protocol.  False when
    // the desktop refused it; the desktop is then as it was.
    bool SetProxy(std::string_view address, DesktopProxyProtocol protocol);
    // This program's proxy goes away: when the desktop still holds it, the
    // user's own setting is written back; a setting someone changed since is
    // left as it is.  Either way nothing is remembered afterwards.  With
    // nothing remembered this changes nothing.
    void PutBack();
    // True while the desktop holds the proxy this program set.
    bool HoldsOwnProxy() const;

private:
    void Forget();

    std::unique_ptr<ISystemProxy> desktop_;
    std::string rememberedFile_;
    std::optional<RememberedDesktopProxy> remembered_;
};
