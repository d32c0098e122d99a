#pragma once

#include <optional>
#include <string>

#include "platform/ProfileFile.h"

// Accessor for one INI file.  Null section or key names are refused the way
// the classic profile calls refuse them, and so is a name or value holding
// a line break.  Between Hold and Commit the file is read once: reads answer
// from that copy, and writes collect in it and reach the disk as one atomic
// replacement, so a reader never sees half of a save.
class CIni {
public:
    CIni() = default;
    explicit CIni(const char* path) { SetPath(path); }

    // Keeps an owned copy; a null path empties the held one.
    void SetPath(const char* path);
    const std::string& Path() const { return path_; }

    // Returns 0 and writes nothing when section or key is null, or when the
    // section, the key or the value holds CR or LF; a null value is written
    // as the empty string.
    int WriteString(const char* section, const char* key, const char* value);
    // A missing key gives defaultValue (null counts as ""); a present but
    // empty key gives "".  Null section or key give the default itself.
    std::string ReadString(const char* section, const char* key, const char* defaultValue) const;

    // Radix 2, 8, 10 or 16; other radixes write decimal.
    int WriteInt(const char* section, const char* key, int value, int radix = 10);
    // An absent or empty key gives defaultValue; text that is not a number
    // reads as 0; "-1" reads as -1.
    int ReadInt(const char* section, const char* key, int defaultValue, int radix = 10) const;

    // Reads and parses the file once; see the class comment.
    void Hold();
    // Writes the collected changes; false when the file could not be replaced.
    bool Commit();

private:
    // Reads into a buffer of size characters, as the classic call does.
    size_t ReadInto(const char* section, const char* key, const char* defaultValue, char* buffer,
                    size_t size) const;

    std::string path_;
    std::optional<ProfileDocument> pending_;
};
