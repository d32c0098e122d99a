#include "platform/proxy/kde/KdeProxyFile.h"

#include <cstdlib>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace {
constexpr std::string_view kGroup = "Proxy Settings";

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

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
    return IsGroupLine(line) && line.substr(1, line.size() - 2) == group;
}

// The key part of "key=value" (KDE allows "key[$e]=..." markers; those are
// another key as far as this file is concerned).
bool IsKey(std::string_view line, std::string_view key) {
    size_t eq = line.find('=');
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
            if (inGroup) break;
            inGroup = IsGroup(lines[i], group);
            if (inGroup) insertAt = static_cast<long>(i);
        } else if (inGroup && IsKey(lines[i], key)) {
            lines[i] = entry;
            done = true;
        } else if (inGroup && !Trim(lines[i]).empty()) {
            insertAt = static_cast<long>(i);
        }
    }
    if (!done && insertAt >= 0) {
        lines.insert(lines.begin() + insertAt + 1, entry);
    } else if (!done) {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(group) + "]");
        lines.push_back(entry);
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

std::string KdeConfigValue(std::string_view text, std::string_view group, std::string_view key) {
    bool inGroup = false;
    for (std::string_view line : SplitLines(text)) {
        if (IsGroupLine(line)) {
            inGroup = IsGroup(line, group);
            continue;
        }
        if (inGroup && IsKey(line, key)) return std::string(Trim(line.substr(line.find('=') + 1)));
    }
    return {};
}

std::string CKdeProxyFile::SessionFilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    return base + "/kioslaverc";
}

bool CKdeProxyFile::WriteKeys(std::initializer_list<std::pair<std::string_view, std::string>> keys) {
    std::string text;
    ReadWholeFile(path_, text);  // a missing file starts empty
    for (const auto& [key, value] : keys) text = SetKdeConfigValue(text, kGroup, key, value);
    size_t slash = path_.rfind('/');
    if (slash != std::string::npos && slash > 0) CreateFolderPath(path_.substr(0, slash));
    return ReplaceFileAtomically(path_, text);
}

bool CKdeProxyFile::SetProxy(std::string_view host, std::string_view port) {
    int portNumber = 0;
    if (!IsProxyHostText(host) || !ParseProxyPort(port, portNumber)) return false;
    std::string url = "http://" + std::string(host) + " " + std::to_string(portNumber);
    return WriteKeys({{"httpProxy", url}, {"httpsProxy", url}, {"ProxyType", "1"}});
}

bool CKdeProxyFile::SetDirect() { return WriteKeys({{"ProxyType", "0"}}); }

DesktopProxySetting CKdeProxyFile::Read() const {
    DesktopProxySetting setting;
    std::string text;
    if (!ReadWholeFile(path_, text) || KdeConfigValue(text, kGroup, "ProxyType") != "1") return setting;
    const std::string value = KdeConfigValue(text, kGroup, "httpProxy");
    std::string_view rest = value;
    if (size_t scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    size_t split = rest.find(' ');
    if (split == std::string_view::npos) split = rest.rfind(':');
    if (split == std::string_view::npos) return setting;
    std::string_view host = Trim(rest.substr(0, split));
    std::string_view port = Trim(rest.substr(split + 1));
    while (!port.empty() && port.back() == '/') port.remove_suffix(1);
    if (!IsProxyHostText(host) || !ParseProxyPort(port, setting.port)) return setting;
    setting.host = std::string(host);
    std::string noProxy = KdeConfigValue(text, kGroup, "NoProxyFor");
    std::string_view list = noProxy;
    while (!list.empty()) {
        size_t comma = list.find_first_of(", ");
        std::string_view item = list.substr(0, comma);
        if (!item.empty()) setting.ignoreHosts.emplace_back(item);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    setting.manual = true;
    return setting;
}
