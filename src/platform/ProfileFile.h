#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An INI file held as its lines, with the lookup rules of the classic
// private profile functions: section and key names match without regard to
// case and surrounding blanks, the first matching key wins, a line without
// "=" is kept but names no key, and a value loses surrounding blanks and one
// pair of matching quotes.  Writing keeps every key in its place, puts a new
// key after the last line of its section and a new section at the end, and
// always writes CR LF line ends.
class ProfileDocument {
public:
    // Parses text with CR LF, LF or a mix of both.
    static ProfileDocument Parse(std::string_view text);

    // nullopt when the section or the key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // A line break in the section, the key or the value would split the line
    // and start a new key or section at the next load: such a write is
    // refused (false) and the document is left as it was.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    std::string Serialize() const;

private:
    std::vector<std::string> lines_;
    // Where the first section of each name lies, and where the first key of
    // each name lies in the sections asked for, by their folded names.  Made
    // at the first Get after a change, so that reading every key of a large
    // file costs one pass over it, and only the sections read are indexed.
    struct SectionKeys {
        size_t first = 0, end = 0;  // the section's lines after its header
        std::optional<std::unordered_map<std::string, size_t>> keys;
    };
    mutable std::optional<std::unordered_map<std::string, SectionKeys>> index_;

    // Index range [first, end) of the lines that belong to section (after its
    // header); nullopt when the section does not exist.
    std::optional<std::pair<size_t, size_t>> FindSection(std::string_view section) const;
};

// Reads a key of the INI file at path into buffer of size characters, as the
// classic call does: at most size - 1 characters are copied and the copied
// count is returned; a missing file, section or key gives defaultValue.
size_t GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        char* buffer, size_t size, const std::string& path);

// Writes one key; the file is replaced atomically.  False when it could not
// be, or when a name or the value holds a line break (nothing is written).
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path);
