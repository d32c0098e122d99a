/*
 * Turns the text of settings fields into numbers and checks text for control bytes, ahead of each
 * page's own checks. Both parsers trim spaces and tabs at the ends, require at least one decimal
 * digit, then add up the digits against a limit. A value out of range is refused instead of
 * wrapping.
 */
#include "settings/FieldInput.h"

#include <climits>

namespace {

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    const size_t first = text.find_first_not_of(kBlanks);
    // All blanks, or empty: the result is an empty view, which AllDigits then refuses.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool AllDigits(std::string_view text) {
    // An empty run, such as a lone "-" or "+", is not a number.
    if (text.empty()) return false;
    for (char ch : text)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// The value of a run of digits, or nullopt beyond limit.
std::optional<unsigned long long> DigitsValue(std::string_view digits, unsigned long long limit) {
    unsigned long long value = 0;
    for (char ch : digits) {
        // The limit is checked after each digit, and it is at most 4294967295, so value * 10 + 9
        // stays far inside unsigned long long and never wraps before the check fails.
        value = value * 10 + static_cast<unsigned>(ch - '0');
        if (value > limit) return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<int> ParseIntField(std::string_view text) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!AllDigits(text)) return std::nullopt;
    // A negative int reaches one further than a positive one: "-2147483648" passes with limit
    // 2147483648, while "2147483648" fails against 2147483647.
    const unsigned long long limit = negative ? 1ull + INT_MAX : static_cast<unsigned long long>(INT_MAX);
    const std::optional<unsigned long long> value = DigitsValue(text, limit);
    if (!value) return std::nullopt;
    // Negating in long long keeps 2147483648 representable, so "-2147483648" becomes INT_MIN
    // without int overflow.
    return negative ? static_cast<int>(-static_cast<long long>(*value)) : static_cast<int>(*value);
}

std::optional<unsigned> ParseUnsignedField(std::string_view text) {
    text = TrimBlanks(text);
    if (!AllDigits(text)) return std::nullopt;
    const std::optional<unsigned long long> value = DigitsValue(text, UINT_MAX);
    if (!value) return std::nullopt;
    return static_cast<unsigned>(*value);
}

bool HasControlCharacter(std::string_view text) {
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        // Tab (0x09) counts too, so a field may not hold one anywhere, although the parsers trim
        // tabs at the ends.
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

std::string ControlCharacterText(std::string_view label) {
    return "\"" + std::string(label) + "\" can't contain a line break or another control character. Please remove it.";
}
