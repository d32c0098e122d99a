/*
 * Drives CIni against a file in a fresh temporary folder: a test either starts with no file or
 * seeds one with ReplaceFileAtomically, then compares what ReadString and ReadInt return, or the
 * file's exact bytes. The cases are null and missing names, values across buffer sizes, integers
 * in several radixes, where new keys land, and writes held back by Hold until Commit.
 */
#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "settings/Ini.h"
#include "support/TempDir.h"

namespace {

class IniFile : public ::testing::Test {
protected:
    std::string Text() { return ReadWholeFile(path_); }

    TempDir dir_{"vantor-ini"};
    const std::string path_ = dir_.File("test.ini");
    // Members are built in declaration order, so dir_ and path_ exist before ini_ takes path_'s
    // text, and ini_ is destroyed before them.
    CIni ini_{path_.c_str()};
};

}  // namespace

TEST_F(IniFile, MissingEmptyAndNullNames) {
    ASSERT_TRUE(ReplaceFileAtomically(path_, "[S]\r\nEmpty=\r\nQuoted=\"a b\"\r\n"));
    EXPECT_EQ(ini_.ReadString("S", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini_.ReadString("S", "Missing", nullptr), "");
    EXPECT_EQ(ini_.ReadString("S", "Empty", "dflt"), "");
    EXPECT_EQ(ini_.ReadString("s", "empty", "dflt"), "");  // names match without regard to case
    EXPECT_EQ(ini_.ReadString("S", "Quoted", nullptr), "a b");
    EXPECT_EQ(ini_.ReadString(nullptr, "Empty", "dflt"), "dflt");
    EXPECT_EQ(ini_.ReadString("S", nullptr, "dflt"), "dflt");
    EXPECT_EQ(ini_.ReadInt("S", "Empty", 7), 7);
    EXPECT_EQ(ini_.ReadInt("S", "Missing", 7), 7);

    // A null section or key makes WriteString return 0, while a null value is accepted and reads
    // back as an empty value.
    EXPECT_EQ(ini_.WriteString(nullptr, "K", "v"), 0);
    EXPECT_EQ(ini_.WriteString("S", nullptr, "v"), 0);
    EXPECT_EQ(ini_.WriteString("S", "Null", nullptr), 1);
    EXPECT_EQ(ini_.ReadString("S", "Null", "dflt"), "");
}

TEST_F(IniFile, ValuesAroundTheBufferSteps) {
    // The lengths sit on each side of 512 and 1024, plus one far past 64 KiB. The last character
    // differs, so a read that drops or pads the end fails.
    for (size_t length : {0u, 1u, 510u, 511u, 512u, 513u, 1023u, 1024u, 70000u}) {
        std::string value(length, 'v');
        if (length) value.back() = 'z';
        ASSERT_EQ(ini_.WriteString("S", "Long", value.c_str()), 1);
        EXPECT_EQ(ini_.ReadString("S", "Long", nullptr), value) << length;
    }
}

TEST_F(IniFile, IntegersInEveryRadix) {
    struct Case {
        int value;
        int radix;
        const char* text;
    };
    const Case cases[] = {
        {42, 10, "42"}, {-1, 10, "-1"}, {0, 10, "0"}, {255, 16, "FF"}, {8, 8, "10"}, {5, 2, "101"}, {0, 2, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ini_.WriteInt("S", "N", c.value, c.radix);
        EXPECT_EQ(ini_.ReadString("S", "N", nullptr), c.text);
        EXPECT_EQ(ini_.ReadInt("S", "N", 99, c.radix), c.value);
    }
    ini_.WriteString("S", "N", "not a number");
    // An empty value gave the default, but text with no digits reads as 0.
    EXPECT_EQ(ini_.ReadInt("S", "N", 99), 0);
    ini_.WriteString("S", "N", std::string(100, '7').c_str());  // cut at 63 characters, still a number
    EXPECT_NE(ini_.ReadInt("S", "N", 99), 99);
}

TEST_F(IniFile, KeysKeepTheirPlaceAndNewOnesEndTheirSection) {
    ASSERT_TRUE(ReplaceFileAtomically(path_, "[A]\nx=1\ny=2\n\n[B]\r\nz=3\r\n"));
    ini_.WriteString("A", "x", "10");
    ini_.WriteString("A", "new", "n");
    ini_.WriteString("C", "c", "c");
    // x changes in place, new goes after y and before the blank line, and C is appended at the
    // end. Every line end, the LF ones included, comes back as CR LF.
    EXPECT_EQ(Text(), "[A]\r\nx=10\r\ny=2\r\nnew=n\r\n\r\n[B]\r\nz=3\r\n[C]\r\nc=c\r\n");
}

TEST_F(IniFile, BatchedWritesReachTheDiskTogether) {
    ini_.WriteString("S", "a", "old");
    ini_.Hold();
    ini_.WriteString("S", "a", "new");
    ini_.WriteString("S", "b", "new");
    EXPECT_EQ(ini_.ReadString("S", "a", nullptr), "new");
    // A second instance, opened after Hold, sees only what reached the disk. After Commit the same
    // instance reads the new key without being reopened.
    CIni other(path_.c_str());
    EXPECT_EQ(other.ReadString("S", "a", nullptr), "old");
    EXPECT_EQ(other.ReadString("S", "b", "none"), "none");
    ASSERT_TRUE(ini_.Commit());
    EXPECT_EQ(other.ReadString("S", "b", "none"), "new");
}
