// Fuzz target of the settings file reader: any text parses; a key written
// into it reads back as the profile rules say (surrounding blanks and one
// pair of matching quotes dropped), other keys keep their values, a value
// with a line break is refused and changes nothing, and the written file
// parses to the same file again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "platform/ProfileFile.h"

namespace {

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Expected(std::string_view value) {
    value = Trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Names the writer can hold: letters and digits only, never empty.
std::string Name(std::string_view raw, const char* fallback) {
    std::string name;
    for (char c : raw)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name.push_back(c);
    return name.empty() ? fallback : name;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const std::string section = Name(in.Field(), "Settings");
    const std::string key = Name(in.Field(), "Key");
    const std::string other = Name(in.Field(), "Other");
    const std::string value(in.Field());
    const std::string_view fileText = in.Rest();

    ProfileDocument doc = ProfileDocument::Parse(fileText);
    const std::string before = doc.Serialize();
    if (ProfileDocument::Parse(before).Serialize() != before) std::abort();
    const auto otherBefore = doc.Get(section, other);

    const bool lineBreak = value.find_first_of("\r\n") != std::string::npos;
    const bool written = doc.Set(section, key, value);
    if (written == lineBreak) std::abort();
    const std::string after = doc.Serialize();
    if (lineBreak) {
        if (after != before) std::abort();
        return 0;
    }
    const ProfileDocument again = ProfileDocument::Parse(after);
    if (again.Serialize() != after) std::abort();
    const auto back = again.Get(section, key);
    if (!back || *back != Expected(value)) std::abort();
    if (!SameName(key, other) && again.Get(section, other) != otherBefore) std::abort();
    return 0;
}
