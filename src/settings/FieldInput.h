#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a settings field accepts before its page's own checks run: the
// standard validation of number fields, and text without control
// characters (a line break inside a value would split the settings file).

inline constexpr char kEnterIntegerText[] = "Please enter an integer.";
inline constexpr char kEnterPositiveIntegerText[] = "Please enter a positive integer.";

// Decimal text with an optional sign and surrounding blanks, within the
// range of a 32-bit int; nullopt for anything else.
std::optional<int> ParseIntField(std::string_view text);
// Decimal text with surrounding blanks, 0 .. 4294967295, no sign.
std::optional<unsigned> ParseUnsignedField(std::string_view text);

// True when text holds a byte below 0x20 (line feed, carriage return, tab,
// ...) or DEL.
bool HasControlCharacter(std::string_view text);
// The refusal shown for such a field, naming it by its label.
std::string ControlCharacterText(std::string_view label);
