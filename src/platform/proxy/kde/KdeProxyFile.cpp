/*
 * Reads and edits the [Proxy Settings] group of a KDE kioslaverc as text lines, leaving the other
 * lines as they were. The free functions split the text at '\n'. They find a group by its exact
 * bracketed name and a key by the trimmed text before the first '='. SetKdeConfigValue and
 * RemoveKdeConfigValue return a whole new text, and KdeConfigEntry reads one value. CKdeProxyFile
 * routes every change through WriteKeys, which applies the edits in order, replaces the file once
 * and then signals running KIO programs. Read turns ProxyType and the proxy URLs into a
 * DesktopProxySetting, while SaveValues and RestoreValues carry the raw entry texts.
 */
#include "platform/proxy/kde/KdeProxyFile.h"

#include <cstdlib>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/proxy/kde/KioReparseSignal.h"

namespace {
constexpr std::string_view kGroup = "Proxy Settings";
// The keys that SetProxy and SetDirect write.
constexpr const char* kWrittenKeys[] = {"httpProxy", "httpsProxy", "socksProxy", "ProxyType"};

// Spaces and tabs go from both ends, but '\r' only from the end, so the lines of a CRLF file
// compare like LF ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A final newline adds no empty line: "a\nb\n" gives "a" and "b", and "" gives no lines at all.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

bool IsGroupLine(std::string_view line) {
    line = Trim(line);
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

bool IsGroup(std::string_view line, std::string_view group) {
    line = Trim(line);
    // The name compares exactly and with case, so "[proxy settings]" is a different group.
    return IsGroupLine(line) && line.substr(1, line.size() - 2) == group;
}

// The key part of "key=value" (KDE allows "key[$e]=..." markers; those are
// another key as far as this file is concerned).
bool IsKey(std::string_view line, std::string_view key) {
    size_t eq = line.find('=');
    // Only the first '=' splits, so a value may itself hold '='. Spaces and tabs around the key
    // are ignored.
    return eq != std::string_view::npos && Trim(line.substr(0, eq)) == key;
}
}  // namespace

std::string SetKdeConfigValue(std::string_view text, std::string_view group, std::string_view key,
                              std::string_view value) {
    std::vector<std::string> lines;
    for (std::string_view line : SplitLines(text)) lines.emplace_back(line);
    std::string entry = std::string(key) + "=" + std::string(value);
    bool inGroup = false;
    long insertAt = -1;  // after the group's last non-empty line
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (IsGroupLine(lines[i])) {
            // Stops at the first group line after the target group, so only the first [group]
            // section is searched or extended. A later section with the same name is left as it
            // is.
            if (inGroup) break;
            inGroup = IsGroup(lines[i], group);
            // insertAt starts at the header line, so a key added to an empty group goes directly
            // below it.
            if (inGroup) insertAt = static_cast<long>(i);
        } else if (inGroup && IsKey(lines[i], key)) {
            lines[i] = entry;
            done = true;
        } else if (inGroup && !Trim(lines[i]).empty()) {
            // Blank lines after the group's last entry stay below the new key, which keeps the gap
            // before the next group. For "[Proxy Settings]\nProxyType=0\n\n[General]", insertAt
            // ends at 1, so httpProxy goes between ProxyType=0 and the blank line.
            insertAt = static_cast<long>(i);
        }
    }
    if (!done && insertAt >= 0) {
        lines.insert(lines.begin() + insertAt + 1, entry);
    } else if (!done) {
        // A missing group is appended after one blank line, unless the text already ends in one.
        // An empty text gets just the header and the entry.
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(group) + "]");
        lines.push_back(entry);
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

std::string RemoveKdeConfigValue(std::string_view text, std::string_view group, std::string_view key) {
    std::string out;
    bool inGroup = false;
    for (std::string_view line : SplitLines(text)) {
        if (IsGroupLine(line)) inGroup = IsGroup(line, group);
        // Group headers are always kept. The key's lines are dropped in every section named group,
        // not only in the first.
        if (!inGroup || IsGroupLine(line) || !IsKey(line, key)) out.append(line).append("\n");
    }
    return out;
}

std::optional<std::string> KdeConfigEntry(std::string_view text, std::string_view group, std::string_view key) {
    bool inGroup = false;
    for (std::string_view line : SplitLines(text)) {
        if (IsGroupLine(line)) {
            inGroup = IsGroup(line, group);
            continue;
        }
        if (inGroup && IsKey(line, key)) return std::string(Trim(line.substr(line.find('=') + 1)));
    }
    return std::nullopt;
}

std::string KdeConfigValue(std::string_view text, std::string_view group, std::string_view key) {
    return KdeConfigEntry(text, group, key).value_or(std::string());
}

bool ParseKdeProxyUrl(std::string_view url, std::string& host, int& port) {
    url = Trim(url);
    if (size_t scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    // KDE writes "host port"; older files and hand edits have "host:port".
    size_t split = url.rfind(' ');
    if (split == std::string_view::npos) split = url.rfind(':');
    if (split == std::string_view::npos) return false;
    std::string_view hostPart = Trim(url.substr(0, split));
    std::string_view portPart = Trim(url.substr(split + 1));
    if (!portPart.empty() && portPart.back() == '/') portPart.remove_suffix(1);
    // The host check runs first, and port is written only when the parse succeeds. A false result
    // therefore leaves host and port as they were, which Read relies on when it falls back to the
    // socks entry.
    if (!IsProxyHostText(hostPart) || !ParseProxyPort(portPart, port)) return false;
    host = std::string(hostPart);
    return true;
}

std::string CKdeProxyFile::SessionFilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // Only an absolute XDG_CONFIG_HOME is taken; an empty or relative one falls back to the home
    // folder.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        // Never a shared folder such as /tmp, which another user could
        // prepare: without HOME the home folder comes from the password file.
        base = HomeFolder() + "/.config";
    }
    return base + "/kioslaverc";
}

bool CKdeProxyFile::WriteKeys(const std::vector<std::pair<std::string_view, std::optional<std::string>>>& keys) {
    std::string text;
    ReadWholeFile(path_, text);  // a missing file starts empty
    for (const auto& [key, value] : keys)
        text = value ? SetKdeConfigValue(text, kGroup, key, *value) : RemoveKdeConfigValue(text, kGroup, key);
    size_t slash = path_.rfind('/');
    // slash > 0 leaves out a file directly under "/", whose folder is the root.
    if (slash != std::string::npos && slash > 0) CreateFolderPath(path_.substr(0, slash));
    // A failed replace returns before the signal, so running programs are not told to read the
    // file again.
    if (!ReplaceFileAtomically(path_, text)) return false;
    // Running KDE programs read the file again only when told.
    if (!sessionBusAddress_.empty()) SignalKioReparse(sessionBusAddress_);
    return true;
}

std::optional<DesktopProxySetting> CKdeProxyFile::Read() const {
    std::string text;
    ReadWholeFile(path_, text);  // no file: KDE's defaults, no proxy
    DesktopProxySetting setting;
    std::string type = KdeConfigValue(text, kGroup, "ProxyType");
    // ProxyType "1" is manual, "2" and "3" are automatic, and "4" defers to the environment. Any
    // other value, or a missing one, reads as no proxy.
    if (type == "1") {
        setting.mode = DesktopProxyMode::kManual;
        // KIO takes the http entry first and the socks entry when there is
        // no http proxy.
        const bool http = ParseKdeProxyUrl(KdeConfigValue(text, kGroup, "httpProxy"), setting.host, setting.port);
        if (!http && ParseKdeProxyUrl(KdeConfigValue(text, kGroup, "socksProxy"), setting.host, setting.port))
            setting.protocol = DesktopProxyProtocol::kSocks;
        else if (!http)
            setting.mode = DesktopProxyMode::kNone;  // a manual proxy without a usable address
    } else if (type == "2" || type == "3") {
        setting.mode = DesktopProxyMode::kAutomatic;
    } else if (type == "4") {
        return std::nullopt;  // "use system proxy configuration": the *_proxy variables
    }
    std::string ignore = KdeConfigValue(text, kGroup, "NoProxyFor");
    // start may reach size() so that a last item is read. "localhost, .lan," gives "localhost" and
    // ".lan"; the empty item after the final comma is dropped.
    for (size_t start = 0; start <= ignore.size();) {
        size_t comma = ignore.find(',', start);
        if (comma == std::string::npos) comma = ignore.size();
        std::string_view item = Trim(std::string_view(ignore).substr(start, comma - start));
        if (!item.empty()) setting.ignoreHosts.emplace_back(item);
        start = comma + 1;
    }
    return setting;
}

std::optional<DesktopProxyValues> CKdeProxyFile::SaveValues() const {
    std::string text;
    ReadWholeFile(path_, text);
    DesktopProxyValues values;
    for (const char* key : kWrittenKeys)
        if (auto value = KdeConfigEntry(text, kGroup, key)) values[key] = *value;
    // The marker is added even when the file is missing or empty, so this method never returns
    // nullopt.
    values[kSocksEntrySaved] = "1";
    return values;
}

bool CKdeProxyFile::RestoreValues(const DesktopProxyValues& values) {
    std::vector<std::pair<std::string_view, std::optional<std::string>>> keys;
    const bool socksSaved = values.count(kSocksEntrySaved) != 0;
    for (const char* key : kWrittenKeys) {
        // Values saved without the marker leave socksProxy as the file holds it now.
        if (!socksSaved && std::string_view(key) == "socksProxy") continue;
        auto stored = values.find(key);
        if (stored == values.end()) {
            // A key that was absent when saved is removed again.
            keys.emplace_back(key, std::nullopt);
        } else if (stored->second.find_first_of("\r\n") != std::string::npos) {
            return false;  // would add lines of its own to the file
        } else {
            keys.emplace_back(key, stored->second);
        }
    }
    return WriteKeys(keys);
}

bool CKdeProxyFile::SetProxy(std::string_view host, std::string_view port, DesktopProxyProtocol protocol) {
    int portNumber = 0;
    if (!IsProxyHostText(host) || !ParseProxyPort(port, portNumber)) return false;
    // The port is written from the parsed number, so "03128" is stored as "3128".
    const std::string address = std::string(host) + " " + std::to_string(portNumber);
    // Emptied rather than removed, as KDE's own settings module leaves an
    // unused entry: a removed key would let a system-wide default through.
    const bool socks = protocol == DesktopProxyProtocol::kSocks;
    const std::string http = socks ? std::string() : "http://" + address;
    return WriteKeys({{"httpProxy", http},
                      {"httpsProxy", http},
                      {"socksProxy", socks ? "socks://" + address : std::string()},
                      {"ProxyType", "1"}});
}

// Nothing is removed. A missing ProxyType line is added, and an empty file gets a new [Proxy
// Settings] group holding ProxyType=0.
bool CKdeProxyFile::SetDirect() { return WriteKeys({{"ProxyType", "0"}}); }
