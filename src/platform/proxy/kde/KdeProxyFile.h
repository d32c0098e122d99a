#pragma once

#include <string>
#include <string_view>

#include "platform/proxy/SystemProxy.h"

// KDE Plasma: the group [Proxy Settings] of the user's kioslaverc, which
// KIO reads: ProxyType 1 is a manual proxy, 0 none; httpProxy and httpsProxy
// hold "http://host port".  Every other group and key of the file is kept.
// Programs started afterwards follow the file; running ones pick it up when
// KIO next reads its configuration.
class CKdeProxyFile final : public ISystemProxy {
public:
    explicit CKdeProxyFile(std::string path) : path_(std::move(path)) {}

    // $XDG_CONFIG_HOME/kioslaverc, by default ~/.config/kioslaverc.
    static std::string SessionFilePath();

    std::string Name() const override { return "KDE"; }
    bool SetProxy(std::string_view host, std::string_view port) override;
    bool SetDirect() override;
    // ProxyType 1 with httpProxy ("http://host port" or "host:port") and
    // NoProxyFor (comma-separated).
    DesktopProxySetting Read() const override;

    const std::string& Path() const { return path_; }

private:
    // Writes the given keys into [Proxy Settings]; the file is replaced whole.
    bool WriteKeys(std::initializer_list<std::pair<std::string_view, std::string>> keys);

    std::string path_;
};

// The text of a KDE config file with key=value set inside [group]; missing
// groups and keys are appended.  Other lines stay byte for byte.
std::string SetKdeConfigValue(std::string_view text, std::string_view group, std::string_view key,
                              std::string_view value);

// The value of key inside [group], or empty.
std::string KdeConfigValue(std::string_view text, std::string_view group, std::string_view key);
