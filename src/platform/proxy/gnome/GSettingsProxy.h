#pragma once

#include "platform/proxy/SystemProxy.h"

// GNOME and the desktops that share its settings (Cinnamon, MATE, Budgie,
// Unity, ...): the schema org.gnome.system.proxy through GIO.  The GSettings
// backend (dconf, or the keyfile backend) is whatever the session uses.
class CGSettingsProxy final : public ISystemProxy {
public:
    static constexpr const char* kSchema = "org.gnome.system.proxy";

    // True when the schema is known to GIO, i.e. gsettings-desktop-schemas
    // is installed; asking for a missing schema would abort the process.
    static bool SchemaInstalled();

    std::string Name() const override { return "GSettings"; }
    bool SetProxy(std::string_view host, std::string_view port, DesktopProxyProtocol protocol) override;
    bool SetDirect() override;
    std::optional<DesktopProxySetting> Read() const override;
    std::optional<DesktopProxyValues> SaveValues() const override;
    bool RestoreValues(const DesktopProxyValues& values) override;
};
