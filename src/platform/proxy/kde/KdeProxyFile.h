#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/proxy/SystemProxy.h"

// KDE Plasma: the group [Proxy Settings] of the user's kioslaverc, which
// KIO reads: ProxyType 1 is a manual proxy, 0 none; httpProxy and httpsProxy
// hold "http://host port", socksProxy "socks://host port" (KIO speaks SOCKS5
// to it); the entries of the protocol not in use are empty.  Every other
// group and key of the file is kept.
// Programs started afterwards follow the file; running ones are told to
// read it again over the session bus, as KDE's own settings module does.
class CKdeProxyFile final : public ISystemProxy {
public:
    // sessionBusAddress: where to send KIO's reparse signal after each
    // write; empty sends none.
    explicit CKdeProxyFile(std::string path, std::string sessionBusAddress = {})
        : path_(std::move(path)), sessionBusAddress_(std::move(sessionBusAddress)) {}

    // $XDG_CONFIG_HOME/kioslaverc, by default ~/.config/kioslaverc.
    static std::string SessionFilePath();

    std::string Name() const override { return "KDE"; }
    bool SetProxy(std::string_view host, std::string_view port, DesktopProxyProtocol protocol) override;
    bool SetDirect() override;
    std::optional<DesktopProxySetting> Read() const override;
    std::optional<DesktopProxyValues> SaveValues() const override;
    bool RestoreValues(const DesktopProxyValues& values) override;

    const std::string& Path() const { return path_; }

private:
    // Writes the given keys into [Proxy Settings] (nullopt removes a key);
    // the file is replaced whole.
    bool WriteKeys(const std::vector<std::pair<std::string_view, std::optional<std::string>>>& keys);

    std::string path_;
    std::string sessionBusAddress_;
};

// The text of a KDE config file with key=value set inside [group]; missing
// groups and keys are appended.  Other lines stay byte for byte.
std::string SetKdeConfigValue(std::string_view text, std::string_view group, std::string_view key,
                              std::string_view value);

// The text without the key=value lines of key inside [group].
std::string RemoveKdeConfigValue(std::string_view text, std::string_view group, std::string_view key);

// The value of key inside [group], or empty.
std::string KdeConfigValue(std::string_view text, std::string_view group, std::string_view key);
// The same, nullopt when the key is not there.
std::optional<std::string> KdeConfigEntry(std::string_view text, std::string_view group, std::string_view key);

// A proxy URL of kioslaverc ("http://host port", "http://host:port", with or
// without the scheme) split into host and port; false when it is not one.
bool ParseKdeProxyUrl(std::string_view url, std::string& host, int& port);
