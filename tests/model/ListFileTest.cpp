/*
 * Tests the binary list file and its check file, which holds the file's digest as lowercase hex.
 * The tests cover the exact bytes written, the reader's text forms, and loading of damaged,
 * foreign, linked and half-written files. They also cover saves that fail, run at the same time,
 * or are interrupted, and loads killed part-way. Saves go through ListFileStore().Save or
 * SaveListFile, which write the pair under ".new" names and then rename them into place. Loads go
 * through LoadListFile: while a load runs it marks the check file "loading <digest>". A file it
 * refuses is copied to "list.dat.corrupt". Raw file bytes are built with Header, Bytes and the
 * Append* writers.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "platform/Paths.h"

#include "model/ListFileFormat.h"
#include "ModelFixture.h"

namespace {

// The opening of the message shown when a list file is refused. The tests append the path of the
// kept copy.
const char kCorrupted[] = "Your proxy list file is corrupted. VNT fixed it but the old list is lost.";

// A check file is valid only as exactly 32 characters from 0-9 and a-f; upper case does not count.
bool IsLowerHexDigest(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Builds raw bytes from ints, each cut to a char, so values up to 0xFF can be written into test
// files.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// The list file and check file of a saved one-record list.
std::pair<std::string, std::string> SavedOneRecordList() {
    // Saves a one-record list in a throwaway fixture and returns the bytes of both files, so later
    // tests can plant them in other folders.
    ModelFixture saved;
    saved.Add("1.2.3.4", "8080");
    EXPECT_TRUE(saved.model.ListFileStore().Save(saved.list));
    return {ReadWholeFile(saved.folder.File("list.dat")), ReadWholeFile(saved.folder.File("list.dat.crc"))};
}

// Writes only the header, with the given record count and time text. The count may disagree with
// whatever body a test appends.
std::string Header(int32_t records, std::string_view time = "") {
    std::string out;
    ListFileHeader header;
    header.lastTestTime = std::string(time);
    header.recordCount = records;
    AppendListHeader(out, header);
    return out;
}

// Byte 0 is the length 0x0e = 14 of "VNT Proxy List". Bytes 15 to 18 hold version 101 as a
// little-endian int32. The check file holds the digest of the list file, and an absent file gives
// an empty digest text.
TEST(ListFile, OneRecordFileIs87BytesWithItsDigest) {
    ModelFixture f;
    f.Add("1.2.3.4", "8080");
    EXPECT_TRUE(f.model.ListFileStore().Save(f.list));
    const std::string bytes = ReadWholeFile(f.folder.File("list.dat"));
    EXPECT_EQ(bytes.size(), 87u);
    EXPECT_EQ(bytes.substr(0, 15), "\x0eVNT Proxy List");
    EXPECT_EQ(bytes.substr(15, 4), Bytes({101, 0, 0, 0}));
    const std::string digest = ReadWholeFile(f.folder.File("list.dat.crc"));
    EXPECT_TRUE(IsLowerHexDigest(digest)) << digest;
    EXPECT_EQ(digest, FileDigestText(f.folder.File("list.dat")));
    EXPECT_EQ(FileDigestText(f.folder.File("absent")), "");
    // The well-known digest of the empty input.
    EXPECT_EQ(DigestText(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
}

// A length up to 254 takes one byte. 0xFF then a 16-bit little-endian value covers up to 65533, so
// 255 is FF FF 00. For 65534, FE FF after FF would read as the UTF-16 mark, so it goes to 0xFF
// 0xFFFF plus 32 bits: FE FF 00 00. 70000 is 0x00011170, written 70 11 01 00.
TEST(ListFile, LengthPrefixForms) {
    struct Case {
        size_t length;
        std::string prefix;
    } cases[] = {
        {0, Bytes({0})},
        {254, Bytes({254})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        const std::string text(c.length, 'x');
        std::string out;
        AppendListText(out, text);
        EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix) << c.length;
        EXPECT_EQ(out.size(), c.prefix.size() + c.length);
        CListFileReader reader(reinterpret_cast<const uint8_t*>(out.data()), out.size());
        std::string back;
        EXPECT_TRUE(reader.ReadText(back));
        EXPECT_EQ(back, text);
    }
}

// Here the reader keeps each UTF-16 unit up to 0xFF as one byte ('a', 0xE9) and turns unit 0x043A
// into '?'.
TEST(ListFile, ReaderTakesUtf16AndLongPrefixes) {
    // 0xFF 0xFEFF, then a one-byte count of UTF-16 characters.
    std::string wide = Bytes({0xFF, 0xFE, 0xFF, 3, 'a', 0, 0xE9, 0, 0x3A, 0x04});
    std::string text;
    CListFileReader reader(reinterpret_cast<const uint8_t*>(wide.data()), wide.size());
    EXPECT_TRUE(reader.ReadText(text));
    EXPECT_EQ(text, "a\xE9?");

    // The 64-bit form, here with a small length.
    std::string longForm = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0, 'o', 'k'});
    // The 64-bit form comes after the 32-bit escape FF FF FF FF and is read even when its value
    // would fit in one byte.
    CListFileReader reader2(reinterpret_cast<const uint8_t*>(longForm.data()), longForm.size());
    EXPECT_TRUE(reader2.ReadText(text));
    EXPECT_EQ(text, "ok");
}

// A record is its fields in the format's order, each in the format's own
// encoding, whatever the record holds.
TEST(ListFile, RecordBytesAreTheFieldsInOrder) {
    // The expected bytes are built field by field after "prefix", which shows AppendListRecord
    // appends. The order is: ip, port, eight int32 codes, region, city, distance. The int{} casts
    // give the braced list a single element type. The 300-character region needs the three-byte
    // prefix.
    struct Case {
        const char* name;
        std::function<void(CProxyRecord&)> set;
    } cases[] = {
        {"new record", [](CProxyRecord&) {}},
        {"tested", [](CProxyRecord& r) {
             r.SetIp("255.255.255.255");
             r.SetPort("65535");
             // The "tested" case pushes fields to their limits: the longest address and port, a
             // large latency, and a negative distance beyond 16 bits.
             r.country = 185;
             r.latency = 123456;
             r.anonymity = 3;
             r.https = kHttpsIntercepted;
             r.gateway = -1;
             r.email = 1;
             r.google = 1;
             r.status = kStatusBad;
             r.distance = -70000;
         }},
        {"region and city", [](CProxyRecord& r) {
             r.SetIp("1.2.3.4");
             r.SetRegion(std::string(300, 'r'));
             r.SetCity("Berlin");
         }},
        {"city only", [](CProxyRecord& r) { r.SetCity("Wien"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProxyRecord r;
        c.set(r);
        std::string expected = "prefix";
        AppendListText(expected, r.ip);
        AppendListText(expected, r.port);
        for (int value : {r.country, r.latency, int{r.anonymity}, int{r.https}, int{r.gateway}, int{r.email},
                          int{r.google}, int{r.status}})
            AppendListInt32(expected, value);
        AppendListText(expected, r.Region());
        AppendListText(expected, r.City());
        AppendListInt32(expected, r.distance);
        std::string out = "prefix";
        AppendListRecord(out, r);
        EXPECT_EQ(out, expected);
    }
}

// Records in every form the format allows, side by side in one file: the
// common form and the rest (texts with longer prefixes, UTF-16 texts, a
// region and a city) are read alike.
TEST(ListFile, EveryRecordFormReadsInOneFile) {
    // Writes each value with the same int32 writer that records use.
    auto ints = [](std::initializer_list<int32_t> values) {
        std::string out;
        for (int32_t v : values) AppendListInt32(out, v);
        return out;
    };
    // The eight codes shared by every record: country, latency, anonymity, https, gateway, email,
    // google, status.
    const std::string codes = ints({185, 120, 2, 1, 0, 1, -2, kStatusGood});
    std::string plain, longPrefix, wide, placed;
    AppendListText(plain, "1.2.3.4");
    AppendListText(plain, "80");
    // Bytes({0, 0}) are an empty region and city, and ints({7}) is the distance.
    plain += codes + Bytes({0, 0}) + ints({7});
    longPrefix = Bytes({0xFF, 7, 0}) + "5.6.7.8" + Bytes({0xFF, 0xFF, 0xFF, 4, 0, 0, 0}) + "3128" + codes +
                 Bytes({0, 0}) + ints({7});
    wide = Bytes({0xFF, 0xFE, 0xFF, 7, '9', 0, '.', 0, '9', 0, '.', 0, '9', 0, '.', 0, '9', 0});
    AppendListText(wide, "8080");
    wide += codes + Bytes({0, 0}) + ints({7});
    AppendListText(placed, "10.0.0.1");
    AppendListText(placed, "1080");
    placed += codes;
    AppendListText(placed, "Bayern");
    AppendListText(placed, "");
    placed += ints({7});
    // Each form at the start, between others, and last.
    const std::string body = plain + longPrefix + plain + wide + placed + plain + wide + longPrefix + placed;
    // The header promises exactly the 9 records of the body, so the whole parse is complete.
    const std::string file = Header(9) + body;
    ParsedListFile parsed = ParseListFile(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    ASSERT_EQ(parsed.outcome, ParsedListFile::Outcome::kComplete);
    std::vector<std::string> addresses;
    for (const auto& r : parsed.records) {
        addresses.push_back(r->AddressText() + " " + std::string(r->Region()));
        const std::vector<int> fields{r->country, r->latency, r->anonymity, r->https, r->gateway,
                                      r->email,   r->google,  r->status,    r->distance};
        EXPECT_EQ(fields, (std::vector<int>{185, 120, 2, 1, 0, 1, -2, kStatusGood, 7}));
    }
    EXPECT_EQ(addresses, (std::vector<std::string>{"1.2.3.4:80 ", "5.6.7.8:3128 ", "1.2.3.4:80 ", "9.9.9.9:8080 ",
                                                   "10.0.0.1:1080 Bayern", "1.2.3.4:80 ", "9.9.9.9:8080 ",
                                                   "5.6.7.8:3128 ", "10.0.0.1:1080 Bayern"}));
    // Cut anywhere, the file still gives every record before the cut.
    for (size_t cut = 0; cut < body.size(); ++cut) {
        // Every cut, even at 0, leaves fewer bytes than the header's 9 records need and gives
        // kDamagedRecords. The records that survive match the full parse one for one.
        const std::string cutFile = Header(9) + body.substr(0, cut);
        ParsedListFile part = ParseListFile(reinterpret_cast<const uint8_t*>(cutFile.data()), cutFile.size());
        EXPECT_EQ(part.outcome, ParsedListFile::Outcome::kDamagedRecords) << cut;
        ASSERT_LE(part.records.size(), parsed.records.size()) << cut;
        for (size_t i = 0; i < part.records.size(); ++i)
            EXPECT_EQ(part.records[i]->AddressText(), parsed.records[i]->AddressText()) << cut;
    }
}

TEST(ListFile, SaveAndLoadKeepEveryField) {
    ModelFixture f;
    // A kStatusActive record becomes the host's active proxy after the load, as the log lines
    // below show.
    CProxyRecord* r = f.Add("10.0.0.1", "3128", kStatusActive);
    r->country = 185;
    r->latency = 120;
    r->anonymity = 2;
    r->https = 1;
    r->gateway = 0;
    r->email = 1;
    r->google = 1;
    r->distance = 7;
    r->SetRegion(std::string(300, 'r'));
    r->SetCity("Berlin");
    f.Add("1.2.3.4", "80", kStatusBad);
    f.list.lastTestTime = "2026-01-02 03:04:05";
    f.list.working = 1;
    f.list.anonymous = 1;
    ASSERT_TRUE(f.model.ListFileStore().Save(f.list));

    ModelFixture g;
    // Copies the saved pair into a second fixture so the load starts from a fresh list, UI and
    // host.
    WriteWholeFile(g.folder.File("list.dat"), ReadWholeFile(f.folder.File("list.dat")));
    WriteWholeFile(g.folder.File("list.dat.crc"), ReadWholeFile(f.folder.File("list.dat.crc")));
    g.model.LoadListFile();
    ASSERT_EQ(g.list.master.size(), 2u);
    const CProxyRecord* back = g.list.master[0];
    EXPECT_EQ(back->AddressText(), "10.0.0.1:3128");
    // The record bytes hold no kind, so a loaded record comes back as kHttp.
    EXPECT_EQ(back->kind, ProxyKind::kHttp);
    EXPECT_EQ(back->country, 185);
    EXPECT_EQ(back->latency, 120);
    EXPECT_EQ(back->anonymity, 2);
    EXPECT_EQ(back->https, 1);
    EXPECT_EQ(back->gateway, 0);
    EXPECT_EQ(back->email, 1);
    EXPECT_EQ(back->google, 1);
    EXPECT_EQ(back->distance, 7);
    EXPECT_EQ(back->Region(), std::string(300, 'r'));
    EXPECT_EQ(back->City(), "Berlin");
    EXPECT_EQ(g.list.master[1]->Region(), "");
    EXPECT_EQ(g.list.lastTestTime, "2026-01-02 03:04:05");
    EXPECT_EQ(g.host.active, back);
    EXPECT_NE(g.ui.LogText().find("Loaded 2 proxies from the last tested result.\r\n"
                                  "Set 10.0.0.1:3128 as current active proxy.\r\n"),
              std::string::npos);
    // After a good load the check file again holds the plain digest of the list file.
    EXPECT_EQ(ReadWholeFile(g.folder.File("list.dat.crc")), FileDigestText(g.folder.File("list.dat")));
}

TEST(ListFile, CountersComeBackButTheSwitchCounterStartsAtZero) {
    ModelFixture f;
    f.Add("10.0.0.1", "3128", kStatusGood)->anonymity = 1;
    f.list.working = 1;
    f.list.anonymous = 1;
    // The count is saved with the list, but a load does not restore it.
    f.list.switchCount = 9;  // as a file written elsewhere may hold
    ASSERT_TRUE(f.model.ListFileStore().Save(f.list));
    ModelFixture g;
    WriteWholeFile(g.folder.File("list.dat"), ReadWholeFile(f.folder.File("list.dat")));
    WriteWholeFile(g.folder.File("list.dat.crc"), ReadWholeFile(f.folder.File("list.dat.crc")));
    g.model.LoadListFile();
    EXPECT_EQ(g.list.working.load(), 1);
    EXPECT_EQ(g.list.anonymous.load(), 1);
    EXPECT_EQ(g.list.switchCount.load(), 0);
}

TEST(ListFile, EmptyListLoadsWithItsLogLines) {
    ModelFixture f;
    ASSERT_TRUE(f.model.ListFileStore().Save(f.list));
    f.model.LoadListFile();
    // An empty list logs exactly these two lines and sets no active proxy.
    EXPECT_EQ(f.ui.LogText(), "The list need not to be sorted.\r\nLoaded 0 proxies from the last tested result.\r\n");
}

// The states of the check file at start.
TEST(ListFile, CheckFileStates) {
    const auto [list, digest] = SavedOneRecordList();
    std::string changed = list;
    // Flips one bit of the saved list so its digest no longer matches the check file.
    changed[40] ^= 1;

    // Each case: the list bytes, the check file (absent when nullopt), and whether the load is
    // refused and how many records it keeps. "loading <digest>" marks a load in progress. One died
    // load of the same list is read again, and "retrying" shows a second death, which is refused.
    // The digest comparison is exact, so upper case is refused.
    struct Case {
        const char* name;
        std::string listBytes;
        std::optional<std::string> check;
        bool refused;
        size_t records;
    } cases[] = {
        {"matching digest", list, digest, false, 1},
        {"no check file", list, std::nullopt, false, 1},
        {"changed byte", changed, digest, true, 0},
        {"cut short", list.substr(0, list.size() - 10), digest, true, 0},
        {"cut short after a load that died", list.substr(0, list.size() - 10), "loading " + digest, true, 0},
        {"empty check file: an unfinished load", list, std::string(), true, 0},
        {"a load that died: read once more", list, "loading " + digest, false, 1},
        {"the load died twice", list, "retrying " + digest, true, 0},
        {"a load of another list died", changed, "loading " + digest, true, 0},
        {"upper-case digest", list, [&] {
             std::string upper = digest;
             for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return upper;
         }(), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture f;
        WriteWholeFile(f.folder.File("list.dat"), c.listBytes);
        if (c.check) WriteWholeFile(f.folder.File("list.dat.crc"), *c.check);
        f.model.LoadListFile();
        EXPECT_EQ(f.list.master.size(), c.records);
        // A refused list is copied to list.dat.corrupt. The message and the log both name that
        // copy, and the check file keeps its text.
        if (c.refused) {
            EXPECT_EQ(f.ui.Messages(), (std::vector<std::string>{std::string(kCorrupted) +
                                                                 "\n\nThe refused list file is kept as " +
                                                                 f.folder.File("list.dat.corrupt") + "."}));
            // The refused file is kept where the next save cannot destroy it.
            EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.corrupt")), c.listBytes);
            EXPECT_NE(f.ui.LogText().find("The refused list file is kept as " + f.folder.File("list.dat.corrupt")),
                      std::string::npos);
            // The check file still says what it said: the refusal stands at the next start.
            EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.crc")), *c.check);
            // A later save writes a new pair but leaves the corrupt copy as it was.
            ASSERT_TRUE(f.model.ListFileStore().Save(f.list));
            EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.corrupt")), c.listBytes);
        } else {
            EXPECT_TRUE(f.ui.Messages().empty());
            // Accepted loads leave the plain digest, also where the check file was missing or said
            // "loading".
            EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.crc")), digest);
        }
    }
}

TEST(ListFile, ForeignFilesLoadNothingAndSayNothing) {
    // replace(1, 14) keeps the length byte and lowers one letter of the name. Byte 15 then turns
    // version 101 into 100.
    std::string wrongCase = Header(0);
    wrongCase.replace(1, 14, "VNT proxy list");
    std::string wrongVersion = Header(0);
    wrongVersion[15] = 100;
    for (const std::string& bytes : {wrongCase, wrongVersion}) {
        ModelFixture f;
        WriteWholeFile(f.folder.File("list.dat"), bytes);
        f.model.LoadListFile();
        EXPECT_TRUE(f.list.master.empty());
        EXPECT_TRUE(f.ui.Messages().empty());
        EXPECT_EQ(f.ui.LogText(), "");
        // The check file now marks the unfinished load.
        EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.crc")), "");
        // The foreign file is silently copied aside, and the empty check file marks the unfinished
        // load.
        EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.corrupt")), bytes);
    }
}

TEST(ListFile, MissingListFileLoadsNothing) {
    ModelFixture f;
    f.model.LoadListFile();
    EXPECT_TRUE(f.list.master.empty());
    EXPECT_EQ(f.ui.LogText(), "");
    EXPECT_TRUE(f.ui.Messages().empty());
    // A second start with the empty check file and still no list is not a refusal.
    f.model.LoadListFile();
    EXPECT_TRUE(f.ui.Messages().empty());
}

// Damaged files without a check file: the program starts with what could be read.
TEST(ListFile, DamagedFilesLoadWhatCanBeRead) {
    // A record with default fields, used as the intact neighbour in the damaged cases.
    std::string good;
    CProxyRecord r;
    r.SetIp("1.2.3.4");
    r.SetPort("8080");
    AppendListRecord(good, r);

    std::string longIp;
    AppendListText(longIp, "1234567890123456");
    AppendListText(longIp, "80");
    longIp += good.substr(1 + 7 + 1 + 4);

    // The anonymity code (third integer) as 300: no code is that large.
    std::string largeCode = good;
    // The offset skips the address, then 8 bytes of country and latency. 0x2C 0x01 is 300 in
    // little-endian.
    largeCode.replace(1 + 7 + 1 + 4 + 8, 4, Bytes({0x2C, 0x01, 0, 0}));

    // Fifteen FF bytes: the one-byte, 16-bit and 32-bit escapes, then a 64-bit value of all ones,
    // which is 2^64-1.
    const std::string hugeLength = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF});
    // With no check file, the load keeps what it can read. A record whose integers are cut still
    // counts, while one cut inside its address does not. A huge or negative count is bounded by
    // the bytes. A length of 2^64-1, of 2^32, or a UTF-16 count of 0x7FFFFFFFFFFFFFFF two-byte
    // units stops the reading without overflow.
    struct Case {
        const char* name;
        std::string bytes;
        size_t records;
    } cases[] = {
        {"shorter than its header", Header(1).substr(0, 22), 0},
        {"record cut in its integers", Header(2) + good + good.substr(0, 20), 2},
        {"record cut in its address", Header(2) + good + good.substr(0, 3), 1},
        {"count far beyond the bytes", Header(0x7FFFFFFF) + good, 1},
        {"negative count", Header(-5) + good, 0},
        {"2^64 - 1 length prefix", Header(2) + good + hugeLength + "xx", 1},
        {"2^64 - 1 time text", Header(1).substr(0, 19) + hugeLength, 0},
        {"2^32 length prefix", Header(1) + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0}), 0},
        {"ip longer than 15", Header(2) + longIp + good, 1},
        {"a code larger than its field", Header(3) + good + largeCode + good, 2},
        {"utf-16 length overflow", Header(1) + Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture f;
        WriteWholeFile(f.folder.File("list.dat"), c.bytes);
        f.model.LoadListFile();
        EXPECT_EQ(f.list.master.size(), c.records);
        // No loaded address is longer than 21 characters: a 15-character ip, a colon and a 5-digit
        // port.
        for (const CProxyRecord* rec : f.list.master) EXPECT_LE(rec->AddressText().size(), 21u);
        // Every damaged file is also copied aside, without a message box, since no check file
        // vouched for it.
        EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.corrupt")), c.bytes);
        EXPECT_TRUE(f.ui.Messages().empty());
    }
}

// A save that died part-way leaves the old pair or the new one.
TEST(ListFile, InterruptedSavesLeaveAWholePair) {
    ModelFixture f;
    f.Add("1.1.1.1", "80");
    ASSERT_TRUE(f.model.ListFileStore().Save(f.list));
    const std::string oldList = ReadWholeFile(f.folder.File("list.dat"));
    const std::string oldCheck = ReadWholeFile(f.folder.File("list.dat.crc"));
    f.Add("2.2.2.2", "80");
    ASSERT_TRUE(f.model.ListFileStore().Save(f.list));
    const std::string newList = ReadWholeFile(f.folder.File("list.dat"));
    const std::string newCheck = ReadWholeFile(f.folder.File("list.dat.crc"));

    // Three crash points of a save that writes list.dat.new and list.dat.crc.new and then renames
    // them. Each load takes the old pair or the new one whole, with no message.
    struct Case {
        const char* name;
        std::string list, check, listPending, checkPending;
        bool hasListPending, hasCheckPending;
        size_t records;
    } cases[] = {
        {"died while writing the list", oldList, oldCheck, newList.substr(0, 30), "", true, false, 1},
        {"died before the renames", oldList, oldCheck, newList, newCheck, true, true, 1},
        {"died between the renames", newList, oldCheck, "", newCheck, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture g;
        WriteWholeFile(g.folder.File("list.dat"), c.list);
        WriteWholeFile(g.folder.File("list.dat.crc"), c.check);
        if (c.hasListPending) WriteWholeFile(g.folder.File("list.dat.new"), c.listPending);
        if (c.hasCheckPending) WriteWholeFile(g.folder.File("list.dat.crc.new"), c.checkPending);
        g.model.LoadListFile();
        EXPECT_TRUE(g.ui.Messages().empty());
        EXPECT_EQ(g.list.master.size(), c.records);
        struct stat st {};
        // stat fails on both ".new" names, so the load removed the leftovers.
        EXPECT_NE(stat(g.folder.File("list.dat.new").c_str(), &st), 0);
        EXPECT_NE(stat(g.folder.File("list.dat.crc.new").c_str(), &st), 0);
    }
}

TEST(ListFile, FailedSaveKeepsTheOldPair) {
    ModelFixture f;
    f.Add("1.1.1.1", "80");
    ASSERT_TRUE(f.model.ListFileStore().Save(f.list));
    const std::string oldList = ReadWholeFile(f.folder.File("list.dat"));
    const std::string oldCheck = ReadWholeFile(f.folder.File("list.dat.crc"));
    // The check file's pending name is taken by a folder: the check file
    // cannot be written, so the list file must not be replaced either.
    ASSERT_EQ(mkdir(f.folder.File("list.dat.crc.new").c_str(), 0700), 0);
    f.Add("2.2.2.2", "80");
    // Save reports false. The old pair stays, and the list's pending file is removed.
    EXPECT_FALSE(f.model.ListFileStore().Save(f.list));
    EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat")), oldList);
    EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.crc")), oldCheck);
    struct stat st {};
    EXPECT_NE(stat(f.folder.File("list.dat.new").c_str(), &st), 0);
}

TEST(ListFile, SavedFilesBelongToTheirOwner) {
    ModelFixture f;
    ASSERT_TRUE(f.model.ListFileStore().Save(f.list));
    for (const char* name : {"list.dat", "list.dat.crc"}) {
        struct stat st {};
        ASSERT_EQ(stat(f.folder.File(name).c_str(), &st), 0);
        // Only the owner may read or write the saved files.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

}  // namespace

namespace {

// Saves come from the window thread, the test run and the list download;
// they must not interleave their files.
TEST(ListFile, ConcurrentSavesLeaveOneWholePair) {
    ModelFixture f;
    // 2000 distinct addresses make each save long enough for the threads' saves to overlap.
    for (int i = 0; i < 2000; ++i) f.Add("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), "8080");
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t)
        savers.emplace_back([&] {
            // Four threads save five times each, and every save must succeed.
            for (int i = 0; i < 5; ++i) EXPECT_TRUE(f.model.ListFileStore().Save(f.list));
        });
    for (std::thread& saver : savers) saver.join();
    EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.crc")), FileDigestText(f.folder.File("list.dat")));
    CProxyList loaded;
    // A second model reads the same files. Its paths hold the list file, no country data and the
    // dangerous-IP table.
    CListModel reader(loaded, f.settings, f.ui, f.host,
                      ListModelPaths{f.folder.File("list.dat"), {}, f.folder.File("DangerousIP.dat")}, {});
    reader.LoadListFile();
    EXPECT_EQ(loaded.master.size(), 2000u);
    EXPECT_TRUE(f.ui.Messages().empty());
}

TEST(ListFile, DefaultPlaces) {
    const ListModelPaths paths = ListModelPaths::Default();
    // The test expects DataFolder() to end with its separator, while ProgramFolder() is joined
    // with "/".
    EXPECT_EQ(paths.listFile, DataFolder() + "list.dat");
    EXPECT_EQ(paths.countryData.shipped, ProgramFolder() + "/countries.mmdb");
    EXPECT_EQ(paths.countryData.refreshed, DataFolder() + "countries.mmdb");
    EXPECT_EQ(paths.countryData.legacy, ProgramFolder() + "/ip2country.dat");
    EXPECT_EQ(paths.dangerousTable, ProgramFolder() + "/DangerousIP.dat");
}

}  // namespace

namespace {

// The program killed at any moment of loading a large list (a logout, an
// out-of-memory kill) finds the same list whole at the next start.
TEST(ListFile, KillsDuringTheLoadLoseNothing) {
    ModelFixture f;
    constexpr size_t kRecords = 200000;
    for (size_t i = 0; i < kRecords; ++i)
        f.Add("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256),
              "8080");
    ASSERT_TRUE(f.model.ListFileStore().Save(f.list));
    const std::string list = ReadWholeFile(f.folder.File("list.dat"));
    const ListModelPaths paths{f.folder.File("list.dat"), {}, f.folder.File("DangerousIP.dat")};

    // Loads in a child process, killed after delayMs (never, when negative);
    // returns whether it was killed before it had ended.
    auto loadInChild = [&](double delayMs) {
        // The child loads with its own list, UI and host, and exits 0 only when all records were
        // read. _exit skips the atexit handlers and static destructors the child inherited.
        pid_t child = fork();
        if (child == 0) {
            CProxyList loaded;
            RecordingUi ui;
            RecordingListHost host;
            CListModel loader(loaded, f.settings, ui, host, paths, {});
            loader.LoadListFile();
            _exit(loaded.master.size() == kRecords ? 0 : 1);
        }
        // A negative delay lets the child finish. Since the child is not reaped until waitpid,
        // kill still targets that process even if it has already ended.
        if (delayMs >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delayMs * 1000)));
            kill(child, SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // WIFSIGNALED is true when SIGKILL ended the child rather than its own exit.
        return WIFSIGNALED(status);
    };
    auto started = std::chrono::steady_clock::now();
    // The first, unkilled load measures the load time and must itself read every record.
    ASSERT_FALSE(loadInChild(-1));
    const double loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

    // Kills spread over the measured load time; on a machine whose speed
    // changes meanwhile, further rounds come earlier until one lands
    // inside a load.
    int killedMidLoad = 0;
    constexpr int kKills = 8;
    for (int k = 0; k < kKills || (killedMidLoad == 0 && k < 4 * kKills); ++k) {
        SCOPED_TRACE(k);
        // Rounds 0 to 7 kill at (k+0.5)/8 of loadMs. Each later group of 8 halves that, so k=9
        // waits loadMs*1.5/8/2. With no mid-load kill the loop goes on up to 32 rounds.
        loadInChild(loadMs * ((k % kKills) + 0.5) / kKills / (1 << (k / kKills)));
        // A check file still starting with "loading " shows the kill came during the read.
        if (ReadWholeFile(f.folder.File("list.dat.crc")).rfind("loading ", 0) == 0) ++killedMidLoad;
        CProxyList loaded;
        RecordingUi ui;
        RecordingListHost host;
        CListModel loader(loaded, f.settings, ui, host, paths, {});
        // After every kill, the next load must recover the whole list with no message, unchanged
        // bytes, and the plain digest back in place.
        loader.LoadListFile();
        EXPECT_TRUE(ui.Messages().empty());
        EXPECT_EQ(loaded.master.size(), kRecords);
        EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat")), list);
        EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.crc")), FileDigestText(f.folder.File("list.dat")));
    }
    EXPECT_GT(killedMidLoad, 0) << "no kill came while the list was being read (load took " << loadMs << " ms)";
}

// Links planted at the list's names are never written through: the save
// replaces a link with a file of its own, and a list or check file that is
// a link is refused.
TEST(ListFile, LinksAreNeverFollowed) {
    const auto [list, digest] = SavedOneRecordList();
    TempDir elsewhere("vantor-victim");
    // The victim lives outside the fixture folder, so any write through a link shows up in its
    // content.
    const std::string victim = elsewhere.File("precious");

    // Links at the pending names must be replaced by the save, not written through.
    for (const char* pending : {"list.dat.new", "list.dat.crc.new"}) {
        SCOPED_TRACE(pending);
        ModelFixture f;
        WriteWholeFile(victim, "precious");
        ASSERT_EQ(symlink(victim.c_str(), f.folder.File(pending).c_str()), 0);
        f.Add("5.6.7.8", "80");
        EXPECT_TRUE(f.model.ListFileStore().Save(f.list));
        EXPECT_EQ(ReadWholeFile(victim), "precious");
        EXPECT_EQ(ReadWholeFile(f.folder.File("list.dat.crc")), FileDigestText(f.folder.File("list.dat")));
    }

    struct Case {
        const char* linked;       // the name that is a link to the victim
        std::string victimBytes;  // what the victim holds
    } cases[] = {{"list.dat", list}, {"list.dat.crc", digest}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked);
        ModelFixture f;
        WriteWholeFile(victim, c.victimBytes);
        WriteWholeFile(f.folder.File("list.dat"), list);
        WriteWholeFile(f.folder.File("list.dat.crc"), digest);
        ::unlink(f.folder.File(c.linked).c_str());
        ASSERT_EQ(symlink(victim.c_str(), f.folder.File(c.linked).c_str()), 0);
        f.model.LoadListFile();
        EXPECT_TRUE(f.list.master.empty());
        ASSERT_EQ(f.ui.Messages().size(), 1u);
        // A list or check file that is a link is refused with the corrupted message.
        EXPECT_EQ(f.ui.Messages()[0].rfind(kCorrupted, 0), 0u);
        EXPECT_EQ(ReadWholeFile(victim), c.victimBytes);
        f.Add("5.6.7.8", "80");
        EXPECT_TRUE(f.model.ListFileStore().Save(f.list));
        EXPECT_EQ(ReadWholeFile(victim), c.victimBytes);
        struct stat st {};
        // lstat does not follow links. After the save the name holds a regular file, and the
        // victim keeps its bytes.
        ASSERT_EQ(lstat(f.folder.File(c.linked).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
}

}  // namespace

namespace {

// Saves that cannot be made are told once per run of failures, keep the
// old pair whole and leave the list in memory.
TEST(ListFile, FailedSavesAreToldOnce) {
    struct Case {
        const char* name;
        // Sets up a folder in which saving must fail, and returns the list file path the model is
        // to use.
        std::function<std::string(const TempDir&)> breakIt;  // returns the list file's path
    } cases[] = {
        {"list.dat is a folder",
         [](const TempDir& d) {
             // A folder at the list file's name cannot be replaced by the save.
             mkdir(d.File("list.dat").c_str(), 0700);
             return d.File("list.dat");
         }},
        {"the data folder is a file",
         [](const TempDir& d) {
             // A plain file named "data" makes "data/list.dat" impossible to create.
             WriteWholeFile(d.File("data"), "x");
             return d.File("data") + "/list.dat";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder("vantor-unsaved");
        const std::string listPath = c.breakIt(folder);
        CSettings settings;
        RecordingUi ui;
        RecordingListHost host;
        CProxyList list;
        // The dangerous table path is left empty.
        CListModel model(list, settings, ui, host, ListModelPaths{listPath, {}, ""}, {});
        // Paste gives the list one record that the failing saves cannot store.
        model.Paste("10.0.0.1:80");
        // The folder text is the path without "list.dat", trailing separator kept, as the log line
        // and the question give it.
        const std::string folderText = listPath.substr(0, listPath.size() - std::string("list.dat").size());
        EXPECT_FALSE(model.SaveListFile());
        EXPECT_FALSE(model.SaveListFile());
        EXPECT_TRUE(model.LastSaveFailed());
        const std::string line = "Could not save the proxy list in " + folderText + ". The list stays in memory";
        const std::string log = ui.LogText();
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // The first and last positions of the line agree, so the two failures logged it only once.
        EXPECT_EQ(log.find(line), log.rfind(line)) << "told once";
        // The question asked about the unsaved list names the folder that could not be written.
        EXPECT_NE(model.UnsavedListQuestion().find(folderText), std::string::npos);
        EXPECT_EQ(list.master.size(), 1u);
    }
    // A save that works again ends the run of failures.
    ModelFixture f;
    f.Add("10.0.0.1", "80");
    ASSERT_EQ(mkdir(f.folder.File("list.dat").c_str(), 0700), 0);
    EXPECT_FALSE(f.model.SaveListFile());
    ASSERT_EQ(rmdir(f.folder.File("list.dat").c_str()), 0);
    // Once the folder is gone, a save works and ends the run of failures.
    EXPECT_TRUE(f.model.SaveListFile());
    EXPECT_FALSE(f.model.LastSaveFailed());
}

}  // namespace
