/*
 * Keeps the user's desktop proxy setting in a GLib key file while this program's proxy is on the
 * desktop, and sets or undoes that proxy through an ISystemProxy. The constructor takes up a file
 * left by an earlier run, but only when it names the same desktop backend. SetProxy saves the
 * user's values unless the desktop already holds this program's proxy, and it writes the file
 * before changing the desktop. PutBack restores those values only while the desktop still holds
 * this program's proxy, then Forget drops both the memory copy and the file. HoldsOwnProxy decides
 * both steps by comparing the desktop's current setting with the remembered host, port and
 * protocol.
 */
#include "switching/DesktopProxyChanger.h"

#include <glib.h>
#include <unistd.h>

#include "platform/AtomicFile.h"

namespace {
// Group holding the backend name, the proxy as host:port and, for the socks entry only, the
// protocol.
constexpr const char* kOwnGroup = "Vantor";
// Group holding the user's own desktop values, one key per value, as ISystemProxy::SaveValues
// returned them.
constexpr const char* kUserGroup = "UserValues";
// The value of "Protocol" for the socks entry; a file without it (as every
// earlier version wrote) names the http entry.
constexpr const char* kSocksProtocol = "socks";

// Reads one string and gives an empty string when the group or key is missing; the GLib copy is
// freed here on both paths.
std::string StringOf(GKeyFile* file, const char* group, const char* key) {
    gchar* value = g_key_file_get_string(file, group, key, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}
}  // namespace

// Yields a value only when the text parses, Backend is not empty and Proxy ends in a port
// ParseProxyPort accepts; otherwise nullopt, and the key file is freed on every path.
std::optional<RememberedDesktopProxy> LoadRememberedDesktopProxy(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return std::nullopt;
    GKeyFile* file = g_key_file_new();
    std::optional<RememberedDesktopProxy> result;
    if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
        RememberedDesktopProxy remembered;
        remembered.backend = StringOf(file, kOwnGroup, "Backend");
        std::string proxy = StringOf(file, kOwnGroup, "Proxy");
        size_t colon = proxy.rfind(':');
        if (!remembered.backend.empty() && colon != std::string::npos &&
            ParseProxyPort(std::string_view(proxy).substr(colon + 1), remembered.port)) {
            remembered.host = proxy.substr(0, colon);
            // Any other Protocol value, or none, leaves the default http entry.
            if (StringOf(file, kOwnGroup, "Protocol") == kSocksProtocol)
                remembered.protocol = DesktopProxyProtocol::kSocks;
            // A missing UserValues group yields no keys, so userValues stays empty.
            gchar** keys = g_key_file_get_keys(file, kUserGroup, nullptr, nullptr);
            for (gchar** key = keys; key && *key; ++key)
                remembered.userValues[*key] = StringOf(file, kUserGroup, *key);
            g_strfreev(keys);
            result = std::move(remembered);
        }
    }
    g_key_file_free(file);
    return result;
}

// Writes the layout LoadRememberedDesktopProxy reads. Protocol is written only for socks, so an
// http entry round-trips as a file without that key. False when serializing or replacing the file
// fails.
bool SaveRememberedDesktopProxy(const std::string& path, const RememberedDesktopProxy& remembered) {
    GKeyFile* file = g_key_file_new();
    g_key_file_set_string(file, kOwnGroup, "Backend", remembered.backend.c_str());
    std::string proxy = remembered.host + ":" + std::to_string(remembered.port);
    g_key_file_set_string(file, kOwnGroup, "Proxy", proxy.c_str());
    if (remembered.protocol == DesktopProxyProtocol::kSocks)
        g_key_file_set_string(file, kOwnGroup, "Protocol", kSocksProtocol);
    for (const auto& [key, value] : remembered.userValues)
        g_key_file_set_string(file, kUserGroup, key.c_str(), value.c_str());
    gsize size = 0;
    gchar* text = g_key_file_to_data(file, &size, nullptr);
    // The file is replaced whole through ReplaceFileAtomically, never written in place.
    bool ok = text && ReplaceFileAtomically(path, std::string_view(text, size));
    g_free(text);
    g_key_file_free(file);
    return ok;
}

DesktopProxyProtocol DesktopProtocolOf(ProxyKind kind) {
    return kind == ProxyKind::kSocks4 || kind == ProxyKind::kSocks5 ? DesktopProxyProtocol::kSocks
                                                                    : DesktopProxyProtocol::kHttp;
}

// An empty rememberedFile keeps the setting in memory only; nothing is loaded while the desktop
// backend is unavailable.
CDesktopProxyChanger::CDesktopProxyChanger(std::unique_ptr<ISystemProxy> desktop, std::string rememberedFile)
    : desktop_(std::move(desktop)), rememberedFile_(std::move(rememberedFile)) {
    if (rememberedFile_.empty() || !desktop_->Available()) return;
    remembered_ = LoadRememberedDesktopProxy(rememberedFile_);
    // Another desktop's setting cannot be put back here.
    if (remembered_ && remembered_->backend != desktop_->Name()) remembered_.reset();
}

// False when nothing is remembered or the desktop cannot be read; otherwise HoldsProxy compares
// the current setting with the remembered host, port and entry.
bool CDesktopProxyChanger::HoldsOwnProxy() const {
    if (!remembered_) return false;
    std::optional<DesktopProxySetting> now = desktop_->Read();
    return now && HoldsProxy(*now, remembered_->host, remembered_->port, remembered_->protocol);
}

// address must be host:port; with no colon, or a port ParseProxyPort rejects, nothing changes and
// the result is false.
bool CDesktopProxyChanger::SetProxy(std::string_view address, DesktopProxyProtocol protocol) {
    size_t colon = address.rfind(':');
    int port = 0;
    if (colon == std::string_view::npos || !ParseProxyPort(address.substr(colon + 1), port)) return false;
    std::string host(address.substr(0, colon));
    // Copy used to restore both memory and file if the desktop refuses the new proxy.
    std::optional<RememberedDesktopProxy> before = remembered_;
    if (!HoldsOwnProxy()) {
        // The desktop holds the user's own setting (or one they changed
        // since): that is what goes back later.
        std::optional<DesktopProxyValues> values = desktop_->SaveValues();
        if (!values) return false;
        // Host, port and protocol start blank here and are filled in just below.
        remembered_ = RememberedDesktopProxy{desktop_->Name(), {}, 0, std::move(*values)};
    }
    remembered_->host = host;
    remembered_->port = port;
    remembered_->protocol = protocol;
    // The file is written before the desktop changes, so that a kill at any
    // moment leaves what the next start needs to put the setting back.
    if (!rememberedFile_.empty()) SaveRememberedDesktopProxy(rememberedFile_, *remembered_);
    // The port goes to the desktop as the text that was parsed, not as the int.
    if (desktop_->SetProxy(host, address.substr(colon + 1), protocol)) return true;
    // On refusal the earlier state returns: the earlier file is rewritten, or the file written
    // above is removed when nothing was remembered before.
    remembered_ = before;
    if (!rememberedFile_.empty()) {
        if (remembered_) {
            SaveRememberedDesktopProxy(rememberedFile_, *remembered_);
        } else {
            unlink(rememberedFile_.c_str());
        }
    }
    return false;
}

void CDesktopProxyChanger::PutBack() {
    if (!remembered_) return;
    // Values that cannot be written back (a damaged file) still must not
    // leave the desktop on this program's proxy.
    if (HoldsOwnProxy() && !desktop_->RestoreValues(remembered_->userValues)) desktop_->SetDirect();
    // Runs in both cases, so no file is left behind that would undo a setting the user made since
    // at the next start.
    Forget();
}

// Clears memory and deletes the file; with an empty file path only memory is cleared.
void CDesktopProxyChanger::Forget() {
    remembered_.reset();
    if (!rememberedFile_.empty()) unlink(rememberedFile_.c_str());
}
