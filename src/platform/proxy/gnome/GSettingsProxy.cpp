#include "platform/proxy/gnome/GSettingsProxy.h"

#include <gio/gio.h>

#include <string>

namespace {
struct SettingsHandle {
    GSettings* settings;
    explicit SettingsHandle(const char* schema) : settings(g_settings_new(schema)) {}
    ~SettingsHandle() { g_object_unref(settings); }
    SettingsHandle(const SettingsHandle&) = delete;
    SettingsHandle& operator=(const SettingsHandle&) = delete;
};

bool SetHostAndPort(GSettings* parent, const char* child, const std::string& host, int port) {
    GSettings* settings = g_settings_get_child(parent, child);
    bool ok = g_settings_set_string(settings, "host", host.c_str()) && g_settings_set_int(settings, "port", port);
    g_object_unref(settings);
    return ok;
}
}  // namespace

bool CGSettingsProxy::SchemaInstalled() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (!schema) return false;
    g_settings_schema_unref(schema);
    return true;
}

bool CGSettingsProxy::SetProxy(std::string_view host, std::string_view port) {
    int portNumber = 0;
    if (!IsProxyHostText(host) || !ParseProxyPort(port, portNumber) || !SchemaInstalled()) return false;
    SettingsHandle proxy(kSchema);
    // Host and port go first so that a program that follows the mode never
    // sees 'manual' with the previous proxy's address.
    std::string hostText(host);
    bool ok = SetHostAndPort(proxy.settings, "http", hostText, portNumber) &&
              SetHostAndPort(proxy.settings, "https", hostText, portNumber) &&
              g_settings_set_string(proxy.settings, "mode", "manual");
    g_settings_sync();
    return ok;
}

bool CGSettingsProxy::SetDirect() {
    if (!SchemaInstalled()) return false;
    SettingsHandle proxy(kSchema);
    bool ok = g_settings_set_string(proxy.settings, "mode", "none");
    g_settings_sync();
    return ok;
}

DesktopProxySetting CGSettingsProxy::Read() const {
    DesktopProxySetting setting;
    if (!SchemaInstalled()) return setting;
    SettingsHandle proxy(kSchema);
    gchar* mode = g_settings_get_string(proxy.settings, "mode");
    const bool manual = mode && std::string(mode) == "manual";
    g_free(mode);
    if (!manual) return setting;
    GSettings* http = g_settings_get_child(proxy.settings, "http");
    gchar* host = g_settings_get_string(http, "host");
    setting.host = host ? host : "";
    g_free(host);
    setting.port = g_settings_get_int(http, "port");
    g_object_unref(http);
    gchar** ignore = g_settings_get_strv(proxy.settings, "ignore-hosts");
    for (gchar** item = ignore; item && *item; ++item) setting.ignoreHosts.emplace_back(*item);
    g_strfreev(ignore);
    setting.manual = !setting.host.empty() && setting.port > 0 && setting.port <= 65535;
    return setting;
}
