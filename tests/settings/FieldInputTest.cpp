// The standard validation of the settings pages' number fields and the
// refusal of control characters in their text fields.
#include <gtest/gtest.h>

#include "settings/FieldInput.h"

TEST(FieldInput, IntegerFields) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Surrounding spaces and a leading + or - are accepted across the full int range. Out-of-range
    // values, empty or blank text, trailing junk, inner spaces, hex and non-ASCII digits all give
    // no value. The minimum is written as -2147483647 - 1 because 2147483648 does not fit in an
    // int.
    const Case cases[] = {
        {"20", 20},           {" 7 ", 7},           {"-5", -5},       {"+3", 3},
        {"0", 0},             {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},   {"99999999999999", {}},     {"", {}},   {"  ", {}},
        {"abc", {}},          {"12abc", {}},        {"1 2", {}},      {"-", {}},
        {"0x10", {}},         {"\xd9\xa3", {}},  // ARABIC-INDIC DIGIT THREE
    };
    for (const Case& c : cases) EXPECT_EQ(ParseIntField(c.text), c.value) << '"' << c.text << '"';
}

TEST(FieldInput, UnsignedFields) {
    struct Case {
        const char* text;
        std::optional<unsigned> value;
    };
    // Unlike the integer parser, any sign is refused, even "+", and so are decimals.
    const Case cases[] = {
        {"0", 0u},       {"100", 100u},  {" 1000000 ", 1000000u}, {"4294967295", 4294967295u},
        {"4294967296", {}}, {"-1", {}},  {"+1", {}},              {"", {}},
        {"1.5", {}},     {"ten", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseUnsignedField(c.text), c.value) << '"' << c.text << '"';
}

TEST(FieldInput, ControlCharacters) {
    for (const char* text : {"http://a\nb", "a\rb", "tab\there", "bell\a", "del\x7f"})
        EXPECT_TRUE(HasControlCharacter(text)) << text;
    for (const char* text : {"", "http://judge.example/azenv.php", "caf\xc3\xa9", "a b"})
        EXPECT_FALSE(HasControlCharacter(text)) << text;
    // The explicit length 8 keeps the embedded NUL in the view; built from a plain C string, the
    // text would end before it.
    EXPECT_TRUE(HasControlCharacter(std::string_view("nul\0byte", 8)));
    // The message quotes the field's label as given.
    EXPECT_EQ(ControlCharacterText("IP"),
              "\"IP\" can't contain a line break or another control character. Please remove it.");
}
