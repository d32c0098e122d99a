/*
 * Implements ProfileDocument and the two classic profile calls built on it. Parse splits text into
 * lines without their line ends. Get builds a lazy index of sections and, for each section asked
 * for, of its keys; Set edits the lines directly and drops that index, so the next Get rebuilds
 * it. Names are compared through Trim and lower-case folding, which SameName and Folded apply
 * alike. The two calls read and parse the whole file each time, and the writer saves it back
 * through ReplaceFileAtomically.
 */
#include "platform/ProfileFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/AtomicFile.h"

namespace {

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// A name as the lookups compare it: without surrounding blanks, lower case.
std::string Folded(std::string_view name) {
    name = Trim(name);
    std::string folded(name);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The section name of a header line "[name]", or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    std::string_view t = Trim(line);
    // The name ends at the first "]" and anything after it is ignored: "[Main] ; x" gives "Main".
    // Blanks inside the brackets are trimmed later by SameName and Folded.
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return t.substr(1, close - 1);
}

std::string_view Unquote(std::string_view value) {
    // Only a matching pair is removed: "\"a\"" gives a, while "\"a'" and a lone quote stay as
    // written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

ProfileDocument ProfileDocument::Parse(std::string_view text) {
    ProfileDocument doc;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Text ending in "\n" yields no extra empty line, because start then reaches the end;
        // empty text yields no lines at all.
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        doc.lines_.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return doc;
}

std::optional<std::pair<size_t, size_t>> ProfileDocument::FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i]);
        if (!name || !SameName(*name, section)) continue;
        size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end])) ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<std::string> ProfileDocument::Get(std::string_view section, std::string_view key) const {
    if (!index_) {
        index_.emplace();
        SectionKeys* open = nullptr;
        for (size_t i = 0; i < lines_.size(); ++i) {
            auto name = SectionName(lines_[i]);
            if (!name) continue;
            if (open) open->end = i;
            auto [entry, first] = index_->try_emplace(Folded(*name));
            // try_emplace keeps the first section of each name. A later header with the same name
            // sets open to null, so its lines are never indexed, and the first section's end was
            // already fixed when that header was met.
            open = first ? &entry->second : nullptr;
            if (open) open->first = open->end = i + 1;
        }
        if (open) open->end = lines_.size();
    }
    auto found = index_->find(Folded(section));
    if (found == index_->end()) return std::nullopt;
    SectionKeys& keys = found->second;
    if (!keys.keys) {
        keys.keys.emplace();
        for (size_t i = keys.first; i < keys.end; ++i) {
            std::string_view line = lines_[i];
            size_t eq = line.find('=');
            // try_emplace keeps the first line of each key name, which gives the first-match rule;
            // lines without "=" name no key and are skipped.
            if (eq != std::string_view::npos) keys.keys->try_emplace(Folded(line.substr(0, eq)), i);
        }
    }
    auto at = keys.keys->find(Folded(key));
    if (at == keys.keys->end()) return std::nullopt;
    std::string_view line = lines_[at->second];
    // The value is everything after the first "=": the line key = "a b" gives a b.
    return std::string(Unquote(Trim(line.substr(line.find('=') + 1))));
}

bool ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    for (std::string_view text : {section, key, value})
        if (text.find_first_of("\r\n") != std::string_view::npos) return false;
    // A successful edit can shift line positions, so the cached index would point at the wrong
    // lines.
    index_.reset();
    // The key is trimmed but the value is stored as given; Get trims the value when it reads it
    // back.
    std::string entry = std::string(Trim(key)) + "=" + std::string(value);
    auto range = FindSection(section);
    if (!range) {
        // A new section follows the last non-blank line, after one blank line
        // only when the file already has content.
        while (!lines_.empty() && Trim(lines_.back()).empty()) lines_.pop_back();
        lines_.push_back("[" + std::string(Trim(section)) + "]");
        lines_.push_back(entry);
        return true;
    }
    size_t lastContent = range->first;
    for (size_t i = range->first; i < range->second; ++i) {
        std::string_view line = lines_[i];
        size_t eq = line.find('=');
        // Only the first line of the key is replaced, the one Get reads; any later duplicate stays
        // in the file, unread.
        if (eq != std::string_view::npos && SameName(line.substr(0, eq), key)) {
            lines_[i] = entry;
            return true;
        }
        // lastContent is the line just after the last non-blank line seen. A new key therefore
        // goes before the blank lines that end the section: with "[a]", "x=1", "", "[b]", it lands
        // right after x=1.
        if (!Trim(line).empty()) lastContent = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent), entry);
    return true;
}

std::string ProfileDocument::Serialize() const {
    std::string out;
    for (const std::string& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

size_t GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        char* buffer, size_t size, const std::string& path) {
    // Without room for even the terminator nothing is written, and 0 is returned.
    if (!buffer || size == 0) return 0;
    std::string text;
    std::optional<std::string> value;
    // An unreadable file and a missing section or key both fall back to defaultValue.
    if (ReadWholeFile(path, text)) value = ProfileDocument::Parse(text).Get(section, key);
    std::string_view result = value ? std::string_view(*value) : defaultValue;
    // The classic call hands back C text: it ends at the first zero byte.
    result = result.substr(0, std::min(result.find('\0'), result.size()));
    // At most size - 1 bytes are copied: with size 4 and the value "abcdef", buffer gets "abc" and
    // 3 is returned.
    size_t n = std::min(result.size(), size - 1);
    std::memcpy(buffer, result.data(), n);
    buffer[n] = '\0';
    return n;
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);  // a missing file starts empty
    ProfileDocument doc = ProfileDocument::Parse(text);
    // A refused Set stops the && chain, so the file is not touched.
    return doc.Set(section, key, value) && ReplaceFileAtomically(path, doc.Serialize());
}
