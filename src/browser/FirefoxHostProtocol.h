#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/ProxyKind.h"

// What passes between Vantor, the native messaging host and the Firefox
// extension of the add-on.  Vantor sends the state messages of a few lines to
// the host on 127.0.0.1:8182; the host hands each one to the extension as a
// native message; the extension points Firefox at the proxy or at no proxy.

// The extension's id and the native host's name; the host's manifest names
// both, and Firefox starts the host only for this extension.
inline constexpr std::string_view kFirefoxAddonId = "vnt-addon@vantor.example";
inline constexpr std::string_view kFirefoxNativeHostName = "vantor_firefox_link";
// The host program, beside vantor in the program folder.
inline constexpr std::string_view kFirefoxNativeHostProgram = "vantor-firefox-host";

struct FirefoxProxyState {
    int mode = 0;    // 1: the proxy below, 0: no proxy
    std::string ip;  // dotted IPv4 (mode 1)
    int port = 0;    // 1..65535 (mode 1)
    ProxyKind kind = ProxyKind::kHttp;  // HTTP, SOCKS4 or SOCKS5 (mode 1)
};

// The state of a message in exactly the described form: "1", a dotted IPv4
// address and a port 1..65535 (decimal numbers without leading zeros), then
// for a SOCKS proxy "socks4" or "socks5" (an HTTP proxy has no fourth line,
// as every message before the kinds); or "0", "--" and "--".  Each line is
// ended by CR LF, nothing before or after.  Anything else is nullopt.
std::optional<FirefoxProxyState> ParseFirefoxStateMessage(std::string_view message);

// One native message for the extension: a 32-bit length in the machine's
// byte order, then JSON: {"mode":1,"host":"10.0.0.5","port":3128} for an
// HTTP proxy, {"mode":1,"host":"10.0.0.5","port":1080,"kind":"socks5"} (or
// "socks4") for a SOCKS proxy, or {"mode":0}.  The extension takes a state
// without "kind" as HTTP.
std::string FirefoxNativeMessage(const FirefoxProxyState& state);

// The native messaging manifest that lets Firefox start the host at
// hostPath (absolute) for the add-on.
std::string FirefoxNativeHostManifest(std::string_view hostPath);

// Writes the manifest into homeFolder/.mozilla/native-messaging-hosts/ for
// the host in programFolder; false when it could not be written.
bool InstallFirefoxNativeHost(const std::string& homeFolder, const std::string& programFolder);
