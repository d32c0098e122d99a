/*
 * Converts between the proxy-state text messages and what the Firefox extension reads.
 * ParseFirefoxStateMessage turns a message into a FirefoxProxyState and rejects anything not in
 * the exact line form. FirefoxNativeMessage frames such a state as length-prefixed JSON for the
 * extension. FirefoxNativeHostManifest and InstallFirefoxNativeHost write the manifest that lets
 * Firefox start the host program, with JsonString quoting every string they embed.
 */
#include "browser/FirefoxHostProtocol.h"


#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace {
// Splits off one line ended by CR LF; false when there is none.
bool TakeLine(std::string_view& rest, std::string_view& line) {
    // Only CR LF ends a line: a message ended by a bare LF yields no line and is rejected.
    size_t end = rest.find("\r\n");
    if (end == std::string_view::npos) return false;
    line = rest.substr(0, end);
    rest.remove_prefix(end + 2);
    return true;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A decimal number as every reader takes it alike: no leading zero, which
// some read as octal (010 is 8 there).
bool PlainNumber(std::string_view text) { return AllDigits(text) && (text.size() == 1 || text[0] != '0'); }

// Four decimal parts 0..255 of at most three digits, as the record's ip text.
bool IsDottedIpv4(std::string_view text) {
    if (text.size() > 15) return false;
    int parts = 0;
    while (true) {
        size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        // With no dot left, substr takes the rest as the last part. An empty part, as in "1..2.3",
        // fails PlainNumber, and "10.0.0" ends with three parts and is refused below.
        if (!PlainNumber(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// The fourth line of a state: the scheme of a SOCKS kind.
std::optional<ProxyKind> SocksKindOfLine(std::string_view line) {
    for (ProxyKind kind : {ProxyKind::kSocks4, ProxyKind::kSocks5})
        if (line == ProxyKindScheme(kind)) return kind;
    return std::nullopt;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
}  // namespace

std::optional<FirefoxProxyState> ParseFirefoxStateMessage(std::string_view message) {
    std::string_view mode, ip, port, kindLine;
    if (!TakeLine(message, mode) || !TakeLine(message, ip) || !TakeLine(message, port)) return std::nullopt;
    if (mode == "0" && ip == "--" && port == "--" && message.empty()) return FirefoxProxyState{};
    std::optional<ProxyKind> kind = ProxyKind::kHttp;
    // Text left after three lines must be exactly one more line naming a SOCKS scheme; with no
    // fourth line the kind stays HTTP.
    if (!message.empty()) kind = TakeLine(message, kindLine) ? SocksKindOfLine(kindLine) : std::nullopt;
    if (!kind || !message.empty()) return std::nullopt;
    // At most five digits keeps stoi in range; "99999" still passes here and is refused by the
    // range check below.
    if (mode != "1" || !IsDottedIpv4(ip) || !PlainNumber(port) || port.size() > 5) return std::nullopt;
    int portNumber = std::stoi(std::string(port));
    if (portNumber < 1 || portNumber > 65535) return std::nullopt;
    return FirefoxProxyState{1, std::string(ip), portNumber, *kind};
}

std::string FirefoxNativeMessage(const FirefoxProxyState& state) {
    std::string json = "{\"mode\":0}";
    if (state.mode == 1) {
        json = "{\"mode\":1,\"host\":" + JsonString(state.ip) + ",\"port\":" + std::to_string(state.port);
        if (state.kind != ProxyKind::kHttp) json += ",\"kind\":" + JsonString(ProxyKindScheme(state.kind));
        json += "}";
    }
    // Four length bytes are copied in this machine's byte order, then the JSON itself follows.
    uint32_t length = static_cast<uint32_t>(json.size());
    std::string frame(sizeof length, '\0');
    std::memcpy(frame.data(), &length, sizeof length);
    return frame + json;
}

std::string FirefoxNativeHostManifest(std::string_view hostPath) {
    return "{\n  \"name\": " + JsonString(kFirefoxNativeHostName) +
           ",\n  \"description\": \"Vantor: sets Firefox's proxy to the proxy chosen in Vantor\",\n  \"path\": " +
           JsonString(hostPath) + ",\n  \"type\": \"stdio\",\n  \"allowed_extensions\": [" +
           JsonString(kFirefoxAddonId) + "]\n}\n";
}

bool InstallFirefoxNativeHost(const std::string& homeFolder, const std::string& programFolder) {
    // An empty or relative home is refused before any folder is created.
    if (homeFolder.empty() || homeFolder.front() != '/') return false;
    std::string folder = homeFolder + "/.mozilla/native-messaging-hosts/";
    if (!CreateFolderPath(folder)) return false;
    std::string hostPath = programFolder + "/" + std::string(kFirefoxNativeHostProgram);
    // The manifest is named after the host, as vantor_firefox_link.json, and written through
    // ReplaceFileAtomically, whose result is returned.
    return ReplaceFileAtomically(folder + std::string(kFirefoxNativeHostName) + ".json",
                                 FirefoxNativeHostManifest(hostPath));
}
