#pragma once

#include "platform/proxy/SystemProxy.h"

// A session without a known desktop proxy setting: nothing to change.  The
// switcher says so once in the log.
class CNoSystemProxy final : public ISystemProxy {
public:
    std::string Name() const override { return "none"; }
    bool Available() const override { return false; }
    bool SetProxy(std::string_view, std::string_view, DesktopProxyProtocol) override { return false; }
    bool SetDirect() override { return false; }
    std::optional<DesktopProxySetting> Read() const override { return std::nullopt; }
    std::optional<DesktopProxyValues> SaveValues() const override { return std::nullopt; }
    bool RestoreValues(const DesktopProxyValues&) override { return false; }
};
