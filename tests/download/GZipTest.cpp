/*
 * Checks that CGZip reads gzip files, back-to-back gzip streams and plain text into one string,
 * and that it reports empty, cut, damaged and oversized input through ReadResult. It also checks
 * its rules for opening and closing. Each case writes its bytes to a temp file and reads them back
 * through ReadFile, which opens the file, calls ReadAllText with a limit and closes it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ListService.h"
#include "download/GZip.h"
#include "support/TempDir.h"

namespace {

using zlib::CGZip;
using Result = CGZip::ReadResult;

struct ReadOutcome {
    Result result;
    std::string text;
};

// A failed Open is recorded as a test failure but does not stop the function, so ReadAllText still
// runs and every case still compares a result.
ReadOutcome ReadFile(const std::string& path, std::size_t limit = zlib::kDecompressedLimit) {
    CGZip reader;
    EXPECT_TRUE(reader.Open(path, CGZip::kRead));
    ReadOutcome out;
    out.result = reader.ReadAllText(out.text, limit);
    reader.Close();
    return out;
}

TEST(GZipTest, StreamsOfEveryKind) {
    TempDir dir;
    std::string list;
    for (int i = 0; i < 20000; ++i) list += "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ":8080\r\n";
    const std::string gz = CListService::Gzip(list);
    std::string corrupt = gz;
    // XOR with 0x5a over bytes 20 to 59 leaves the 10-byte gzip header intact and scrambles the
    // compressed data, so the failure must come from inflating and not from spotting the header.
    for (std::size_t i = 20; i < 60; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
    struct Case {
        const char* what;
        std::string bytes;
        Result result;
        std::string text;
    };
    const Case cases[] = {
        {"a gzip stream", gz, Result::kOk, list},
        {"two streams in a row", CListService::Gzip("a") + CListService::Gzip("b"), Result::kOk, "ab"},
        {"plain text passes through", "1.2.3.4:80\n", Result::kOk, "1.2.3.4:80\n"},
        {"an empty file", "", Result::kEmpty, ""},
        {"a cut stream", gz.substr(0, gz.size() / 2), Result::kError, ""},
        {"a damaged stream", corrupt, Result::kError, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteWholeFile(dir.File("temp2.dat"), c.bytes));
        const ReadOutcome out = ReadFile(dir.File("temp2.dat"));
        EXPECT_EQ(out.result, c.result);
        // Sizes are compared with EXPECT_EQ and the text only with EXPECT_TRUE, so a failure does
        // not print the whole 20000-line list.
        EXPECT_EQ(out.text.size(), c.text.size());
        EXPECT_TRUE(out.text == c.text);
    }
}

TEST(GZipTest, ExpansionBeyondTheLimitIsRefused) {
    TempDir dir;
    // 3 << 20 is 3 MiB of one repeated byte, which gzips to under 64 KiB yet expands past a 1 MiB
    // limit.
    const std::string zeros(3u << 20, '0');
    ASSERT_TRUE(WriteWholeFile(dir.File("bomb.gz"), CListService::Gzip(zeros)));
    EXPECT_LT(ReadWholeFile(dir.File("bomb.gz")).size(), 64u * 1024);
    const ReadOutcome refused = ReadFile(dir.File("bomb.gz"), 1u << 20);
    EXPECT_EQ(refused.result, Result::kTooLarge);
    EXPECT_TRUE(refused.text.empty());
    // A limit equal to the decompressed size is accepted, so the limit is inclusive.
    const ReadOutcome exact = ReadFile(dir.File("bomb.gz"), zeros.size());
    EXPECT_EQ(exact.result, Result::kOk);
    EXPECT_EQ(exact.text.size(), zeros.size());
}

TEST(GZipTest, OpenRules) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("a.gz"), CListService::Gzip("x")));
    CGZip reader;
    EXPECT_FALSE(reader.Open(dir.File("missing.gz"), CGZip::kRead));
    EXPECT_FALSE(reader.Open(dir.File("a.gz"), CGZip::kWrite));
    EXPECT_FALSE(reader.Close());  // nothing open
    ASSERT_TRUE(reader.Open(dir.File("a.gz"), CGZip::kRead));
    EXPECT_EQ(reader.GetMode(), CGZip::kRead);
    EXPECT_FALSE(reader.Open(dir.File("a.gz"), CGZip::kRead));  // the first handle stays
    EXPECT_TRUE(reader.IsOpen());
    char buffer[4] = {};
    // The file holds the single byte "x", so the first Read returns 1 and the next returns 0 at
    // the end of the stream; after Close, Read also returns 0.
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 1);
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(reader.Close());
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0);
    // A file this process may not write is refused as well.
    ASSERT_EQ(::chmod(dir.File("a.gz").c_str(), 0444), 0);
    // root is not bound by permission bits, so the refusal can only be checked for other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(reader.Open(dir.File("a.gz"), CGZip::kRead));
    }
}

}  // namespace
