/*
 * Drives CListService in process, without sockets. Answer takes the query string and returns a
 * status with a body. Stale tells whether a list file changed since it was read, and Refresh reads
 * the files again. The tests set file times by hand, so the update stamp in an encoded reply can
 * be predicted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <string>

#include "ListService.h"
#include "download/GZip.h"
#include "download/ListReply.h"
#include "support/TempDir.h"

namespace {

// Sets a file's modification time to seconds after the epoch.
void SetChangeTime(const std::string& path, long seconds) {
    // Entry 0 is the access time and entry 1 the modification time; both get the same value.
    timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Drops the first line, the reply's marker, and reads the rest as a gzip file. If the reply has no
// line break, npos plus one wraps to 0 and the whole reply is read. An empty string comes back
// when the file does not open.
std::string Decompressed(const std::string& encodedReply) {
    TempDir dir;
    const std::size_t lineEnd = encodedReply.find('\n');
    WriteWholeFile(dir.File("t.gz"), encodedReply.substr(lineEnd + 1));
    zlib::CGZip reader;
    std::string text;
    if (reader.Open(dir.File("t.gz"), zlib::CGZip::kRead)) reader.ReadAllText(text);
    return text;
}

TEST(ListServiceTest, AnswersEachKindOfRequest) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("normal.txt"), "1.2.3.4:80\r\n5.6.7.8:3128\r\n"));
    ASSERT_TRUE(WriteWholeFile(dir.File("premium.txt"), "9.9.9.9:8080#1#US\r\n"));
    // 20000 whole days plus 3725 seconds; the header below carries only the 3725 seconds past the
    // last whole day.
    SetChangeTime(dir.File("normal.txt"), 86400L * 20000 + 3725);
    CListService service(dir.Path(), 110);

    const CListService::Reply normal = service.Answer("v=110&id=x&email=&type=normal");
    EXPECT_EQ(normal.status, 200);
    // The normal list goes out gzip-encoded; the premium list below goes out as plain text with
    // its CRLF kept.
    ASSERT_EQ(normal.body->rfind("#list#encode#update@3725#\n", 0), 0u);
    EXPECT_EQ(Decompressed(*normal.body), "1.2.3.4:80\r\n5.6.7.8:3128\r\n");
    // No type asks for the normal list, as a client with an unknown list type does.
    EXPECT_EQ(*service.Answer("v=110&id=x&email=").body, *normal.body);

    EXPECT_EQ(*service.Answer("v=110&id=x&email=&type=premium").body, "#list\n9.9.9.9:8080#1#US\r\n");

    struct Refusal {
        const char* query;
        int status;
    };
    // Old or unreadable versions get 200 with the out-of-date marker. A type with no file, or an
    // unknown type, gets 404 without that marker.
    for (const Refusal& r : {Refusal{"v=109&id=x&type=normal", 200}, Refusal{"id=x&type=normal", 200},
                             Refusal{"v=1x0&type=premium", 200}, Refusal{"v=110&type=https", 404},
                             Refusal{"v=110&type=other", 404}}) {
        SCOPED_TRACE(r.query);
        const CListService::Reply reply = service.Answer(r.query);
        EXPECT_EQ(reply.status, r.status);
        EXPECT_FALSE(ParseReplyHead(*reply.body).hasList);
        EXPECT_EQ(ParseReplyHead(*reply.body).outOfDate, r.status == 200);
    }
}

TEST(ListServiceTest, ReloadsAChangedFileWithoutARestart) {
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("premium.txt"), "1.1.1.1:80#1#US\n"));
    SetChangeTime(dir.File("premium.txt"), 1000000);
    CListService service(dir.Path());
    EXPECT_EQ(*service.Answer("v=110&type=premium").body, "#list\n1.1.1.1:80#1#US\n");
    // Replaced as operators do (a new file renamed over the old one), with
    // the same size and time: the inode tells.
    ASSERT_TRUE(WriteWholeFile(dir.File("premium.new"), "2.2.2.2:80#2#DE\n"));
    SetChangeTime(dir.File("premium.new"), 1000000);
    ASSERT_EQ(std::rename(dir.File("premium.new").c_str(), dir.File("premium.txt").c_str()), 0);
    // The new file has the same size and time as the old one; only its inode differs.
    EXPECT_TRUE(service.Stale("v=110&type=premium"));
    // The reply in hand stays until a refresh reads the new file.
    EXPECT_EQ(*service.Answer("v=110&type=premium").body, "#list\n1.1.1.1:80#1#US\n");
    service.Refresh();
    EXPECT_FALSE(service.Stale("v=110&type=premium"));
    EXPECT_EQ(*service.Answer("v=110&type=premium").body, "#list\n2.2.2.2:80#2#DE\n");
    ASSERT_EQ(std::remove(dir.File("premium.txt").c_str()), 0);
    service.Refresh();
    EXPECT_FALSE(ParseReplyHead(*service.Answer("v=110&type=premium").body).hasList);
    ASSERT_TRUE(WriteWholeFile(dir.File("normal.txt"), "3.3.3.3:80\n"));
    // Without a type the query means the normal list, whose file has just appeared.
    EXPECT_TRUE(service.Stale("v=110"));
    service.Refresh();
    EXPECT_EQ(Decompressed(*service.Answer("v=110&type=normal").body), "3.3.3.3:80\n");
}

}  // namespace
