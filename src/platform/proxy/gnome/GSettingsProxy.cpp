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

// The keys that SetProxy and SetDirect write, as "child.key" (or "key" of
// the schema itself).
constexpr const char* kWrittenKeys[] = {"mode",       "http.host",  "http.port", "https.host",
                                        "https.port", "socks.host", "socks.port"};

// The entries that hold a proxy, each with the protocol it is for.
struct ProxyEntry {
    const char* child;
    DesktopProxyProtocol protocol;
};
constexpr ProxyEntry kProxyEntries[] = {
    {"http", DesktopProxyProtocol::kHttp},
    {"https", DesktopProxyProtocol::kHttp},
    {"socks", DesktopProxyProtocol::kSocks},
};

// The GSettings object and key name of a "child.key" path; the caller
// unrefs the object.
GSettings* SettingsOfKey(GSettings* parent, const std::string& path, std::string& key) {
    size_t dot = path.find('.');
    if (dot == std::string::npos) {
        key = path;
        return G_SETTINGS(g_object_ref(parent));
    }
    key = path.substr(dot + 1);
    return g_settings_get_child(parent, path.substr(0, dot).c_str());
}

// A stored text back to a value of the key's type and range; null when it
// is not one (a hand-edited or damaged file).
GVariant* ParseKeyValue(GSettings* settings, const std::string& key, const std::string& text) {
    GSettingsSchema* schema = nullptr;
    g_object_get(settings, "settings-schema", &schema, nullptr);
    if (!schema) return nullptr;
    GVariant* value = nullptr;
    if (g_settings_schema_has_key(schema, key.c_str())) {
        GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key.c_str());
        value = g_variant_parse(g_settings_schema_key_get_value_type(schemaKey), text.c_str(), nullptr, nullptr,
                                nullptr);
        if (value && !g_settings_schema_key_range_check(schemaKey, value)) {
            g_variant_unref(value);
            value = nullptr;
        }
        g_settings_schema_key_unref(schemaKey);
    }
    g_settings_schema_unref(schema);
    return value;
}

std::string StringOf(GSettings* parent, const char* child, const char* key) {
    GSettings* settings = child ? g_settings_get_child(parent, child) : G_SETTINGS(g_object_ref(parent));
    gchar* text = g_settings_get_string(settings, key);
    std::string value(text ? text : "");
    g_free(text);
    g_object_unref(settings);
    return value;
}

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

bool CGSettingsProxy::SetProxy(std::string_view host, std::string_view port, DesktopProxyProtocol protocol) {
    int portNumber = 0;
    if (!IsProxyHostText(host) || !ParseProxyPort(port, portNumber) || !SchemaInstalled()) return false;
    SettingsHandle proxy(kSchema);
    // The new proxy's entries go first, then the other protocol's are
    // emptied, then the mode: a program that follows the setting never sees
    // 'manual' with only the previous proxy's address, nor with none.
    bool ok = true;
    for (bool own : {true, false})
        for (const ProxyEntry& entry : kProxyEntries)
            if ((entry.protocol == protocol) == own)
                ok = ok && SetHostAndPort(proxy.settings, entry.child, own ? std::string(host) : std::string(),
                                          own ? portNumber : 0);
    ok = ok && g_settings_set_string(proxy.settings, "mode", "manual");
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

std::optional<DesktopProxySetting> CGSettingsProxy::Read() const {
    if (!SchemaInstalled()) return std::nullopt;
    SettingsHandle proxy(kSchema);
    DesktopProxySetting setting;
    std::string mode = StringOf(proxy.settings, nullptr, "mode");
    if (mode == "manual") {
        setting.mode = DesktopProxyMode::kManual;
        // Programs of the session take the http entry first and the socks
        // entry when there is no http proxy.
        const char* entry = "http";
        if (StringOf(proxy.settings, "http", "host").empty() && !StringOf(proxy.settings, "socks", "host").empty()) {
            entry = "socks";
            setting.protocol = DesktopProxyProtocol::kSocks;
        }
        setting.host = StringOf(proxy.settings, entry, "host");
        GSettings* child = g_settings_get_child(proxy.settings, entry);
        setting.port = g_settings_get_int(child, "port");
        g_object_unref(child);
    } else if (mode == "auto") {
        setting.mode = DesktopProxyMode::kAutomatic;
    }
    gchar** ignore = g_settings_get_strv(proxy.settings, "ignore-hosts");
    for (gchar** item = ignore; item && *item; ++item) setting.ignoreHosts.emplace_back(*item);
    g_strfreev(ignore);
    return setting;
}

std::optional<DesktopProxyValues> CGSettingsProxy::SaveValues() const {
    if (!SchemaInstalled()) return std::nullopt;
    SettingsHandle proxy(kSchema);
    DesktopProxyValues values;
    for (const char* path : kWrittenKeys) {
        std::string key;
        GSettings* settings = SettingsOfKey(proxy.settings, path, key);
        // Only a value the user set is kept; a default stays a default.
        if (GVariant* value = g_settings_get_user_value(settings, key.c_str())) {
            gchar* text = g_variant_print(value, FALSE);
            values[path] = text;
            g_free(text);
            g_variant_unref(value);
        }
        g_object_unref(settings);
    }
    values[kSocksEntrySaved] = "1";
    return values;
}

bool CGSettingsProxy::RestoreValues(const DesktopProxyValues& values) {
    if (!SchemaInstalled()) return false;
    SettingsHandle proxy(kSchema);
    bool ok = true;
    const bool socksSaved = values.count(kSocksEntrySaved) != 0;
    // The mode goes last, for the reason given in SetProxy.
    for (auto it = std::rbegin(kWrittenKeys); it != std::rend(kWrittenKeys); ++it) {
        if (!socksSaved && std::string_view(*it).starts_with("socks.")) continue;
        std::string key;
        GSettings* settings = SettingsOfKey(proxy.settings, *it, key);
        auto stored = values.find(*it);
        if (stored == values.end()) {
            g_settings_reset(settings, key.c_str());
        } else if (GVariant* value = ParseKeyValue(settings, key, stored->second)) {
            ok = g_settings_set_value(settings, key.c_str(), value) && ok;
            g_variant_unref(value);
        } else {
            ok = false;
        }
        g_object_unref(settings);
    }
    g_settings_sync();
    return ok;
}
