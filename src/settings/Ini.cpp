/*
 * Reads and writes keys of one INI file in two modes: straight through the profile calls on each
 * access, or, after Hold(), against a parsed ProfileDocument kept in pending_. Every read and
 * write checks pending_ first, so the same calls serve both modes. Commit() serializes the held
 * document, replaces the file in one step, then drops the copy, so later calls go to the file
 * again.
 */
#include "settings/Ini.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/AtomicFile.h"

void CIni::SetPath(const char* path) { path_ = path ? path : ""; }

int CIni::WriteString(const char* section, const char* key, const char* value) {
    if (!section || !key) return 0;
    const char* text = value ? value : "";
    // While held, the change only reaches the copy; the disk is untouched until Commit().
    if (pending_) return pending_->Set(section, key, text) ? 1 : 0;
    return WriteProfileString(section, key, text, path_) ? 1 : 0;
}

size_t CIni::ReadInto(const char* section, const char* key, const char* defaultValue, char* buffer,
                      size_t size) const {
    const char* fallback = defaultValue ? defaultValue : "";
    if (!pending_) return GetProfileString(section, key, fallback, buffer, size, path_);
    std::optional<std::string> value = pending_->Get(section, key);
    std::string_view result = value ? std::string_view(*value) : std::string_view(fallback);
    // Leaves room for the terminating zero: a 10-character value read into a 4-byte buffer gives 3
    // characters.
    size_t n = std::min(result.size(), size - 1);
    std::memcpy(buffer, result.data(), n);
    buffer[n] = '\0';
    return n;
}

std::string CIni::ReadString(const char* section, const char* key, const char* defaultValue) const {
    if (!section || !key) return defaultValue ? defaultValue : "";
    // The whole value, as a buffer grown until it fits would hold it: one
    // parse of the file (or of the held copy), however long the value.
    std::optional<std::string> value;
    if (pending_) {
        value = pending_->Get(section, key);
    } else {
        std::string text;
        // A file that cannot be read leaves value empty, so the default is returned.
        if (ReadWholeFile(path_, text)) value = ProfileDocument::Parse(text).Get(section, key);
    }
    if (!value) return defaultValue ? defaultValue : "";
    // Values are C text: they end at the first zero byte.
    value->resize(std::min(value->find('\0'), value->size()));
    return *value;
}

int CIni::WriteInt(const char* section, const char* key, int value, int radix) {
    char text[65] = {};
    // Radixes 2, 8 and 16 write the unsigned bit pattern, so -1 in radix 16 is "FFFFFFFF"; the
    // decimal case keeps the sign.
    unsigned int bits = static_cast<unsigned int>(value);
    switch (radix) {
    case 2: {
        char digits[33];
        int n = 0;
        // Bits come out lowest first and are reversed into text below; the do-while writes "0" for
        // zero, and 32 digits cover a negative value, e.g. -1 gives 32 ones.
        do {
            digits[n++] = static_cast<char>('0' + (bits & 1u));
            bits >>= 1;
        } while (bits && n < 32);
        for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
        break;
    }
    case 8:
        std::snprintf(text, sizeof text, "%o", bits);
        break;
    case 16:
        std::snprintf(text, sizeof text, "%X", bits);
        break;
    default:
        std::snprintf(text, sizeof text, "%d", value);
        break;
    }
    return WriteString(section, key, text);
}

int CIni::ReadInt(const char* section, const char* key, int defaultValue, int radix) const {
    char text[64];
    if (!section || !key) return defaultValue;
    size_t n = ReadInto(section, key, nullptr, text, sizeof text);
    // An empty result, from an absent key or a present but empty one, falls back to defaultValue.
    if (n == 0) return defaultValue;
    // A value written in radix 2, 8 or 16 reads back in the same radix.
    int base = (radix == 2 || radix == 8 || radix == 16) ? radix : 10;
    // strtoul wraps a leading minus, and the casts bring back the 32-bit pattern: "-1" in decimal
    // and "FFFFFFFF" in radix 16 both give -1.
    return static_cast<int>(static_cast<unsigned int>(std::strtoul(text, nullptr, base)));
}

void CIni::Hold() {
    std::string text;
    ReadWholeFile(path_, text);
    // From here on, reads answer from this parsed copy and writes collect in it.
    pending_ = ProfileDocument::Parse(text);
}

bool CIni::Commit() {
    // Without a Hold() nothing was collected; writes already went to the file.
    if (!pending_) return true;
    bool ok = ReplaceFileAtomically(path_, pending_->Serialize());
    // The copy is dropped whether or not the replacement worked, so later calls go straight to the
    // file again.
    pending_.reset();
    return ok;
}
