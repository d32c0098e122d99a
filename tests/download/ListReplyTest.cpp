/*
 * Checks the helpers around a list reply: finding the markers in its first line, turning seconds
 * of the day into time texts, building the request URL and client id, the list type words, and
 * splitting a reply file into its first line and the rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "download/ListReply.h"
#include "support/TempDir.h"

namespace {

TEST(ListReplyTest, FirstLineMarkers) {
    struct Case {
        std::string line;
        bool hasList, encoded, dated, outOfDate;
        int seconds;
    };
    // 95 characters put "#list" at positions 95 to 99. The first line keeps 99 characters, so only
    // "#lis" survives and no marker is found.
    const std::string longLine = std::string(95, 'x') + "#list#encode\n";
    // Markers count anywhere in the line and in any order. "#encode" without "#list" sets nothing,
    // and "#update" with no "@" marks the client out of date.
    const Case cases[] = {
        {"#list\n", true, false, false, false, 0},
        {"#list#encode#update@3725#\n", true, true, true, false, 3725},
        {"junk #encode then #list\n", true, true, false, false, 0},
        {"#list#encode#update@3725\n", true, true, true, false, 0},  // no closing "#"
        {"#list#encode#update@abc#\n", true, true, true, false, 0},
        {"#list#update@5#\n", true, false, false, false, 0},         // a date counts only when encoded
        {"#update\n", false, false, false, true, 0},
        {"#encode\n", false, false, false, false, 0},
        {"", false, false, false, false, 0},
        {std::string("#li\0st\n", 7), false, false, false, false, 0},  // text ends at a NUL byte
        {longLine, false, false, false, false, 0},                     // the marker lies past character 99
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ListReplyHead head = ParseReplyHead(c.line);
        EXPECT_EQ(head.hasList, c.hasList);
        EXPECT_EQ(head.encoded, c.encoded);
        EXPECT_EQ(head.dated, c.dated);
        EXPECT_EQ(head.outOfDate, c.outOfDate);
        EXPECT_EQ(head.updateSeconds, c.seconds);
        // Whatever the input, the kept first line never exceeds kFirstLineLimit.
        EXPECT_LE(head.firstLine.size(), kFirstLineLimit);
    }
}

TEST(ListReplyTest, UpdateTimeTexts) {
    // 3725 seconds is 1 h 2 min 5 s. Hours are not padded but minutes and seconds are, and the
    // dialog text drops the seconds.
    const UpdateTime t = SplitUpdateTime(3725);
    EXPECT_EQ(DialogUpdateTime(t), "1:02 GMT");
    EXPECT_EQ(UpdatedLogLine(t), "Download proxy list (updated at 1:02:05 GMT)...\r\n");
    EXPECT_EQ(UpdatedLogLine(SplitUpdateTime(0)), "Download proxy list (updated at 0:00:00 GMT)...\r\n");
    EXPECT_EQ(DialogUpdateTime(SplitUpdateTime(86399)), "23:59 GMT");
}

TEST(ListReplyTest, RequestUrlCarriesIdentifierEmailAndType) {
    EXPECT_EQ(ListRequestUrl("127.0.0.9:8080", "abc123", "me@example.org", kListPremium),
              "http://127.0.0.9:8080/getproxylist.php?v=110&id=abc123&email=me@example.org&type=premium");
    EXPECT_EQ(ListRequestUrl("h", "i", "", kListNormal), "http://h/getproxylist.php?v=110&id=i&email=&type=normal");
    // Type 7 has no word, so no type parameter is added. In the next case, &, =, space and # in
    // the email become %26, %3D, %20 and %23.
    EXPECT_EQ(ListRequestUrl("h", "i", "", 7), "http://h/getproxylist.php?v=110&id=i&email=");
    // What a user types cannot add parameters or cut the request.
    EXPECT_EQ(ListRequestUrl("h", "i", "a&type=x #b", kListHttps),
              "http://h/getproxylist.php?v=110&id=i&email=a%26type%3Dx%20%23b&type=https");
    // Each id is 32 lowercase hex characters, and two calls give different ids.
    const std::string id = NewClientId();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(id, NewClientId());
}

TEST(ListReplyTest, ListTypeWords) {
    // The words carry their leading space, so they fit straight into "Get 2 working proxy"; the
    // normal type and unknown types give nothing.
    EXPECT_EQ(ListTypeWord(kListNormal), "");
    EXPECT_EQ(ListTypeWord(kListPremium), " working");
    EXPECT_EQ(ListTypeWord(kListGoogle), " google");
    EXPECT_EQ(ListTypeWord(kListHttps), " https");
    EXPECT_EQ(ListTypeWord(0), "");
}

TEST(ListReplyTest, FirstLineAndRemainderOfAFile) {
    TempDir dir;
    const std::string reply = std::string(120, 'a') + "\nrest";
    ASSERT_TRUE(WriteWholeFile(dir.File("temp.dat"), reply));
    const std::string first = ReadReplyFirstLine(dir.File("temp.dat"));
    // The first line is cut at 99 characters even though the newline only comes at 120.
    EXPECT_EQ(first, std::string(99, 'a'));
    // Copying from offset first.size() keeps the 21 characters past the cut, so no byte of the
    // reply is lost between the two parts.
    ASSERT_TRUE(CopyReplyRemainder(dir.File("temp.dat"), dir.File("temp2.dat"), first.size()));
    EXPECT_EQ(ReadWholeFile(dir.File("temp2.dat")), std::string(21, 'a') + "\nrest");
    // A missing file reads as an empty line, and its remainder cannot be copied.
    EXPECT_EQ(ReadReplyFirstLine(dir.File("missing.dat")), "");
    EXPECT_FALSE(CopyReplyRemainder(dir.File("missing.dat"), dir.File("temp2.dat"), 0));
}

}  // namespace
