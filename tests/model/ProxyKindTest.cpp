// Proxies of several kinds: their names, the schemes of an import, the
// bare-entry setting, duplicates per kind, and the list file keeping kinds
// while a list of HTTP proxies stays byte for byte as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "ModelFixture.h"
#include "model/ListFileFormat.h"
#include "model/ProxyKind.h"

namespace {

// One line per master record, the kind's name then the address, in list order.
std::vector<std::string> KindsAndAddresses(const CProxyList& list) {
    std::vector<std::string> out;
    for (const CProxyRecord* r : list.master) out.push_back(std::string(ProxyKindName(r->kind)) + " " + r->AddressText());
    return out;
}

TEST(ProxyKind, NamesAndSchemes) {
    struct Case {
        ProxyKind kind;
        const char* name;
        const char* scheme;
    } cases[] = {{ProxyKind::kHttp, "HTTP", "http"},
                 {ProxyKind::kSocks4, "SOCKS4", "socks4"},
                 {ProxyKind::kSocks5, "SOCKS5", "socks5"},
                 {ProxyKind::kDetect, "Detect", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(ProxyKindName(c.kind), c.name);
        EXPECT_EQ(ProxyKindScheme(c.kind), c.scheme);
        EXPECT_EQ(ProxyKindOfName(c.name), c.kind);
    }
    // Names are matched without regard to case, but SOCKS4A is not a kind's name.
    EXPECT_EQ(ProxyKindOfName("socks5"), ProxyKind::kSocks5);
    EXPECT_EQ(ProxyKindOfName("SOCKS4A"), std::nullopt);
    EXPECT_EQ(ProxyKindOfName(""), std::nullopt);
    EXPECT_EQ(ProxyKindBefore("x SOCKS4A://"), ProxyKind::kSocks4);
    EXPECT_EQ(ProxyKindBefore("xsocks5://"), std::nullopt) << "a scheme is a word of its own";
    EXPECT_EQ(ProxyKindBefore("socks5:/"), std::nullopt);
    EXPECT_EQ(ProxyKindBefore("ftp://"), std::nullopt);
}

TEST(ProxyKind, SchemesSetTheKindAndBareEntriesTakeTheSetting) {
    struct Case {
        const char* importKind;
        std::vector<std::string> expected;
    } cases[] = {
        {"HTTP", {"SOCKS5 1.2.3.4:1080", "SOCKS4 1.2.3.5:1080", "SOCKS4 1.2.3.6:1080", "HTTP 1.2.3.7:80",
                  "HTTP 1.2.3.8:3128", "HTTP 1.2.3.9:81"}},
        {"SOCKS5", {"SOCKS5 1.2.3.4:1080", "SOCKS4 1.2.3.5:1080", "SOCKS4 1.2.3.6:1080", "HTTP 1.2.3.7:80",
                    "SOCKS5 1.2.3.8:3128", "SOCKS5 1.2.3.9:81"}},
        {"Detect", {"SOCKS5 1.2.3.4:1080", "SOCKS4 1.2.3.5:1080", "SOCKS4 1.2.3.6:1080", "HTTP 1.2.3.7:80",
                    "Detect 1.2.3.8:3128", "Detect 1.2.3.9:81"}},
        {"nonsense", {"SOCKS5 1.2.3.4:1080", "SOCKS4 1.2.3.5:1080", "SOCKS4 1.2.3.6:1080", "HTTP 1.2.3.7:80",
                      "HTTP 1.2.3.8:3128", "HTTP 1.2.3.9:81"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.importKind);
        ModelFixture f(BuildFolder() + "/no-such-ip2country.dat");
        f.settings.ImportKind = c.importKind;
        EXPECT_EQ(f.model.ImportProxies("socks5://1.2.3.4:1080\nSOCKS4://1.2.3.5:1080 socks4a://1.2.3.6:1080\n"
                                        "http://1.2.3.7:80 1.2.3.8:3128 mysocks5://1.2.3.9:81",
                                        kImportText),
                  6);
        EXPECT_EQ(KindsAndAddresses(f.list), c.expected);
    }
}

// Load List and Paste ask once for the kind of the addresses written
// without a scheme, the setting offered first, and give the answer to those
// alone; with none there is nothing to ask, and a cancelled question adds
// nothing.  The fast mode of a big file reads bare lines only.
TEST(ProxyKind, LoadListAndPasteAskTheKindOfBareAddresses) {
    // Lines are added until the text passes 1 << 20 bytes, which makes LoadList treat it as a big
    // file; i is split into octets so that every line is a different address.
    std::string big;
    for (int i = 0; big.size() <= (1u << 20); ++i)
        big += "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
               std::to_string(i % 256) + ":8080\n";
    const int bigCount = static_cast<int>(std::count(big.begin(), big.end(), '\n'));
    struct Case {
        const char* what;
        std::string text;
        bool fromFile;
        std::optional<ProxyKind> answer;
        std::vector<std::pair<int, ProxyKind>> offers;
        std::vector<std::string> expected;  // the first three records
        int count;
    } cases[] = {
        {"mixed paste", "socks4://1.2.3.4:1080 1.2.3.5:3128 HTTP://1.2.3.6:80 1.2.3.7:81", false, ProxyKind::kSocks5,
         {{2, ProxyKind::kDetect}}, {"SOCKS4 1.2.3.4:1080", "SOCKS5 1.2.3.5:3128", "HTTP 1.2.3.6:80"}, 4},
        {"schemes only", "socks5://1.2.3.4:1080 http://1.2.3.5:80", true, ProxyKind::kSocks4, {},
         {"SOCKS5 1.2.3.4:1080", "HTTP 1.2.3.5:80"}, 2},
        {"cancelled", "1.2.3.4:1080 socks5://1.2.3.5:1080", true, std::nullopt, {{1, ProxyKind::kDetect}}, {}, -1},
        {"big file, fast mode", big, true, ProxyKind::kSocks4, {{bigCount, ProxyKind::kDetect}},
         {"SOCKS4 10.0.0.0:8080", "SOCKS4 10.0.0.1:8080", "SOCKS4 10.0.0.2:8080"}, bigCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f(BuildFolder() + "/no-such-ip2country.dat");
        f.settings.ImportKind = "Detect";
        f.host.bareAnswer = c.answer;
        // Answers the big-file question with the fast mode; the cases that never ask leave the
        // answer unused.
        f.ui.QueueAnswer(true);  // the fast mode, when a big file asks
        int count;
        if (c.fromFile) {
            ASSERT_TRUE(WriteWholeFile(f.folder.File("in.txt"), c.text));
            count = f.model.LoadList(f.folder.File("in.txt"));
        } else {
            count = f.model.Paste(c.text);
        }
        EXPECT_EQ(count, c.count);
        // One question at most per load, carrying the number of bare entries and the setting
        // Detect as the kind offered first; "schemes only" has no bare entry and asks nothing.
        EXPECT_EQ(f.host.bareOffers, c.offers);
        std::vector<std::string> kinds = KindsAndAddresses(f.list);
        if (kinds.size() > 3) kinds.resize(3);
        EXPECT_EQ(kinds, c.expected);
        // Every load or paste writes a log line except a cancelled one, which also returns -1 and
        // adds no record.
        EXPECT_EQ(f.ui.LogText().empty(), c.count < 0) << f.ui.LogText();
    }
    // Neither Add nor an import of the command line asks.
    ModelFixture f(BuildFolder() + "/no-such-ip2country.dat");
    f.settings.ImportKind = "SOCKS5";
    EXPECT_TRUE(f.model.AddProxy("1.2.3.4", "1080"));
    EXPECT_EQ(f.model.ImportProxies("1.2.3.5:1080", kImportText), 1);
    EXPECT_TRUE(f.host.bareOffers.empty());
    EXPECT_EQ(KindsAndAddresses(f.list), (std::vector<std::string>{"SOCKS5 1.2.3.4:1080", "SOCKS5 1.2.3.5:1080"}));
}

// Edit -> Add hands the typed IP and port to the same import.
TEST(ProxyKind, TypedEntriesTakeTheSameForms) {
    ModelFixture f(BuildFolder() + "/no-such-ip2country.dat");
    f.settings.ImportKind = "SOCKS4";
    // A scheme typed in the IP box sets the kind; without one the SOCKS4 setting applies.
    EXPECT_TRUE(f.model.AddProxy("socks5://1.2.3.4", "1080"));
    EXPECT_TRUE(f.model.AddProxy("1.2.3.5", "1080"));
    EXPECT_TRUE(f.model.AddProxy("http://1.2.3.6", "8080"));
    EXPECT_EQ(KindsAndAddresses(f.list),
              (std::vector<std::string>{"SOCKS5 1.2.3.4:1080", "SOCKS4 1.2.3.5:1080", "HTTP 1.2.3.6:8080"}));
}

TEST(ProxyKind, DuplicatesAreTheSameAddressPortAndKind) {
    ModelFixture f(BuildFolder() + "/no-such-ip2country.dat");
    f.model.ImportProxies("1.2.3.4:1080 socks5://1.2.3.4:1080 socks4://1.2.3.4:1080 socks5://1.2.3.4:1080 "
                          "http://1.2.3.4:1080",
                          kImportText);
    f.model.DeleteDuplicates();
    EXPECT_EQ(KindsAndAddresses(f.list),
              (std::vector<std::string>{"HTTP 1.2.3.4:1080", "SOCKS5 1.2.3.4:1080", "SOCKS4 1.2.3.4:1080"}));
}

TEST(ProxyKind, TheKindColumnSortsAndLogsItsName) {
    ModelFixture f(BuildFolder() + "/no-such-ip2country.dat");
    f.model.ImportProxies("socks5://1.2.3.4:11 1.2.3.5:22 socks4://1.2.3.6:33 http://1.2.3.7:44", kImportText);
    f.model.SortByColumn(kKindColumn, true);
    EXPECT_EQ(KindsAndAddresses(f.list), (std::vector<std::string>{"HTTP 1.2.3.5:22", "HTTP 1.2.3.7:44",
                                                                   "SOCKS4 1.2.3.6:33", "SOCKS5 1.2.3.4:11"}));
    EXPECT_NE(f.ui.LogText().find("Sorted the list by the \"Kind\" of the proxies.\r\n"), std::string::npos);
}

TEST(ProxyKind, ListFileKeepsKindsAndHttpListsStayAsBefore) {
    ModelFixture f(BuildFolder() + "/no-such-ip2country.dat");
    f.Add("1.2.3.4", "8080");
    ASSERT_TRUE(f.model.ListFileStore().Save(f.list));
    const std::string httpOnly = ReadWholeFile(f.folder.File("list.dat"));
    // Pins the whole file size for one HTTP record, so any byte added for kinds to an all-HTTP
    // list fails here.
    EXPECT_EQ(httpOnly.size(), 87u) << "no kinds part in a list of HTTP proxies";

    f.Add("1.2.3.5", "1080")->kind = ProxyKind::kSocks5;
    f.Add("1.2.3.6", "1080")->kind = ProxyKind::kSocks4;
    f.Add("1.2.3.7", "1080")->kind = ProxyKind::kDetect;
    ASSERT_TRUE(f.model.ListFileStore().Save(f.list));
    std::string bytes = ReadWholeFile(f.folder.File("list.dat"));
    // The saved file must parse as complete, with each record's kind read back in list order.
    ParsedListFile parsed = ParseListFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(parsed.outcome, ParsedListFile::Outcome::kComplete);
    ASSERT_EQ(parsed.records.size(), 4u);
    const ProxyKind expected[] = {ProxyKind::kHttp, ProxyKind::kSocks5, ProxyKind::kSocks4, ProxyKind::kDetect};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(parsed.records[i]->kind, expected[i]) << i;

    // What a reader that knows no kinds sees: every record, then bytes it
    // calls damage.  A kinds part that does not fit is damage to this reader
    // too, and every record is then HTTP.
    struct Damage {
        const char* what;
        std::string file;
    } damaged[] = {
        {"a kind value no version knows", bytes.substr(0, bytes.size() - 4) + std::string("\x00\x02\x01\x09", 4)},
        {"one kind too few", bytes.substr(0, bytes.size() - 5) + std::string("\x03\x00\x02\x01", 4)},
        {"bytes after the kinds part", bytes + "x"},
        {"another part's name", bytes.substr(0, bytes.size() - 21) + "\x0fVNT Proxy Other" + bytes.substr(bytes.size() - 5)},
    };
    // Each damaged file still gives all four records, none of them with a kind other than HTTP.
    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.what);
        ParsedListFile read = ParseListFile(reinterpret_cast<const uint8_t*>(d.file.data()), d.file.size());
        EXPECT_EQ(read.outcome, ParsedListFile::Outcome::kDamagedRecords);
        ASSERT_EQ(read.records.size(), 4u);
        for (const auto& r : read.records) EXPECT_EQ(r->kind, ProxyKind::kHttp);
    }

    // A record skipped as damaged still has its byte in the kinds part: the
    // records after it keep their own kinds.
    const size_t firstRecord = 15 + 4 + 1 + 16;
    // The record to insert is the sixteen-digit IP text and the port "80", then the bytes that
    // follow the first record's IP and port text, copied unchanged.
    std::string longIp;
    AppendListText(longIp, "1234567890123456");
    AppendListText(longIp, "80");
    longIp += bytes.substr(firstRecord + 1 + 7 + 1 + 4, 8 * 4 + 1 + 1 + 4);
    std::string withSkipped = bytes;
    // The new record goes in before the first record, so it is the one expected to be skipped, and
    // the kinds part is replaced to cover five records.
    withSkipped.insert(firstRecord, longIp);
    withSkipped[15 + 4 + 1] = 5;  // the record count
    withSkipped.replace(withSkipped.size() - 5, 5, std::string("\x05\x03\x00\x02\x01\x03", 6));
    ParsedListFile read = ParseListFile(reinterpret_cast<const uint8_t*>(withSkipped.data()), withSkipped.size());
    EXPECT_EQ(read.outcome, ParsedListFile::Outcome::kDamagedRecords);
    EXPECT_EQ(read.skippedRecords, 1);
    ASSERT_EQ(read.records.size(), 4u);
    const ProxyKind afterSkip[] = {ProxyKind::kHttp, ProxyKind::kSocks5, ProxyKind::kSocks4, ProxyKind::kDetect};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read.records[i]->kind, afterSkip[i]) << i;
}

}  // namespace
