/*
 * Tests two layers of proxy import. The first is the text patterns: the general pattern, the
 * service pattern, and the fast line-by-line address reader. The second is the list model's import
 * commands (ImportProxies, LoadList, Paste, AddProxy), driven through ModelFixture. Pattern tests
 * flatten every match to a "|"-joined string so a whole result list compares at once. Model tests
 * then check the records added to f.list, and the messages, questions and log lines recorded by
 * f.ui. They also check the refresh, redraw and test-all counters kept by f.host. Questions are
 * answered from values queued on f.ui before the call that asks them.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "model/CountryTable.h"
#include "model/ProxyPatterns.h"
#include "ModelFixture.h"

namespace {

// One pattern case: the text given to a pattern and the matches expected in text order, each
// written as GeneralMatches writes it. An empty vector means the text must give no match at all.
struct PatternCase {
    const char* text;
    std::vector<std::string> found;  // "ip|port|country"
};

// Runs the general pattern over the text and turns each match into "ip|port|country". The country
// part is empty when the match carries none, so a whole result list compares with one EXPECT_EQ.
std::vector<std::string> GeneralMatches(std::string_view text) {
    std::vector<std::string> out;
    ForEachProxyMatch(ProxyPattern::kGeneral, text, [&](const ProxyMatch& m) {
        out.push_back(std::string(m.ip) + "|" + std::string(m.port) + "|" + std::string(m.country));
    });
    return out;
}

TEST(ProxyPatterns, GeneralPatternFindsProxiesAnywhere) {
    const PatternCase cases[] = {
        {"1.2.3.4:8080", {"1.2.3.4|8080|"}},
        {"1.2.3.4 8080", {"1.2.3.4|8080|"}},
        {"1.2.3.4\t8080", {"1.2.3.4|8080|"}},
        {"1.2.3.4:8", {}},
        {"1.2.3.4:123456", {}},
        {"11234.5.6.7:80", {}},
        {"1.2.3.4:8080 US", {"1.2.3.4|8080|US"}},
        {"1.2.3.4:8080#US", {"1.2.3.4|8080|US"}},
        {"1.2.3.4:8080\tA-", {"1.2.3.4|8080|A-"}},
        {"1.2.3.4:8080 us", {"1.2.3.4|8080|"}},
        {"1.2.3.4:8080 HTTP", {"1.2.3.4|8080|HT"}},
        {"999.999.999.999:00000", {}},
        {"1.2.3:80 and 1.2.3.4.5:99", {"2.3.4.5|99|"}},
        {"<td>5.6.7.8</td><td>3128</td>", {}},
        {"x1.1.1.1:80y 2.2.2.2:81 FR3.3.3.3:82", {"1.1.1.1|80|", "2.2.2.2|81|FR", "3.3.3.3|82|"}},
        {"", {}},
    };
    for (const PatternCase& c : cases) EXPECT_EQ(GeneralMatches(c.text), c.found) << c.text;
}

TEST(ProxyPatterns, OnlyAddressesWithinRangeAreProxies) {
    // Ports are judged by value, not by digit count. 131152 is 2*65536+80, so a port cut to 16
    // bits would wrongly pass as 80. "00" has value 0 and is refused, while "080" is 80 and kept
    // as written. A bad address earlier in the text does not hide a valid one after it.
    const PatternCase cases[] = {
        {"1.2.3.4:70000", {}},
        {"1.2.3.4:65536", {}},
        {"1.2.3.4:131152", {}},
        {"1.2.3.4:00", {}},
        {"256.1.1.1:80", {}},
        {"999.1.1.1:80", {}},
        {"1.256.1.1:80", {}},
        {"1.2.3.4:65535", {"1.2.3.4|65535|"}},
        {"255.255.255.255:10", {"255.255.255.255|10|"}},
        {"0.0.0.0:080", {"0.0.0.0|080|"}},
        {"256.0.0.1 10.0.0.1:80", {"10.0.0.1|80|"}},
        {"1.2.3.4:99999 5.6.7.8:3128 DE", {"5.6.7.8|3128|DE"}},
    };
    for (const PatternCase& c : cases) EXPECT_EQ(GeneralMatches(c.text), c.found) << c.text;
}

TEST(ProxyPatterns, ServicePatternNeedsLevelAndCountry) {
    // A service line needs a level of 1 or 2 and a country of two upper-case letters or "--". Its
    // four fields may be split by '#', space or tab, and lines may end in "\r\n". A bare ip:port,
    // level 3, a port over 65535 or an octet over 255 gives nothing.
    struct Case {
        const char* text;
        std::vector<std::string> found;  // "ip|port|level|country"
    } cases[] = {
        {"5.6.7.8:3128#2#DE", {"5.6.7.8|3128|2|DE"}},
        {"5.6.7.8 3128 1 US\r\n", {"5.6.7.8|3128|1|US"}},
        {"5.6.7.8\t3128\t1\tUS", {"5.6.7.8|3128|1|US"}},
        {"5.6.7.8:3128#3#DE", {}},
        {"5.6.7.8:3128#1#de", {}},
        {"5.6.7.8:3128", {}},
        {"5.6.7.8:70000#1#US", {}},
        {"300.6.7.8:3128#1#US", {}},
        {"1.1.1.1:80#1#US\n2.2.2.2:81#2#--\n", {"1.1.1.1|80|1|US", "2.2.2.2|81|2|--"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        ForEachProxyMatch(ProxyPattern::kService, c.text, [&](const ProxyMatch& m) {
            out.push_back(std::string(m.ip) + "|" + std::string(m.port) + "|" + std::string(m.level) + "|" +
                          std::string(m.country));
        });
        EXPECT_EQ(out, c.found) << c.text;
    }
}

TEST(ProxyPatterns, FastModeTakesOnlyAddressLines) {
    std::vector<std::string> out;
    ForEachAddressLine("abc:de\r\n1.2.3.4:123456\r\n1.2.3.4:80\r\nno colon\r\n:80\r\n1234567890123456:1\r\n"
                       "1.2.3.4:70000\r\n256.1.1.1:80\r\n1.2.3.4:0\r\n5.5.5.5:1",
                       [&](std::string_view ip, std::string_view port) {
                           out.push_back(std::string(ip) + "|" + std::string(port));
                       });
    EXPECT_EQ(out, (std::vector<std::string>{"1.2.3.4|80", "5.5.5.5|1"}));
}

TEST(ImportProxies, TextSourceAppendsInTextOrderAndRefreshes) {
    // The fixture gets a country database path that does not exist, so no address can be looked
    // up.
    ModelFixture f(BuildFolder() + "/no-such-ip2country.dat");
    f.Add("9.9.9.9", "99", kStatusGood);
    EXPECT_EQ(f.model.ImportProxies("a 1.2.3.4:8080 b 5.6.7.8\t3128 US c", kImportText), 2);
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"9.9.9.9:99", "1.2.3.4:8080", "5.6.7.8:3128"}));
    // Without a database the code written after the port stays.
    EXPECT_EQ(f.list.master[2]->country, CountryIdByCode("US"));
    // -2 is the country of a record that has no written code and no database lookup.
    EXPECT_EQ(f.list.master[1]->country, -2);
    // The missing database is reported through a message box, once for this import.
    EXPECT_EQ(f.ui.Messages(),
              (std::vector<std::string>{"Your ip2country.dat is corrupted. VNT cannot detect the country of proxies."}));
    // The show-all refresh ran: view equals master, rows renumbered.
    ASSERT_EQ(f.list.view, f.list.master);
    for (size_t i = 0; i < f.list.view.size(); ++i) EXPECT_EQ(f.list.view[i]->index, i);
    EXPECT_EQ(f.host.filterText, "Show all the proxies in the list. Click here to filter the proxy list.");
    EXPECT_GE(f.host.listChecks, 1);

    // The same text again doubles the new records.
    EXPECT_EQ(f.model.ImportProxies("a 1.2.3.4:8080 b 5.6.7.8\t3128 US c", kImportText), 2);
    EXPECT_EQ(f.list.master.size(), 5u);
}

TEST(ImportProxies, DatabaseCountryReplacesTheWrittenCode) {
    ModelFixture f;
    EXPECT_EQ(f.model.ImportProxies("8.8.8.8:80 JP", kImportText), 1);
    ASSERT_EQ(f.list.master.size(), 1u);
    EXPECT_NE(f.list.master[0]->country, CountryIdByCode("JP"));
    EXPECT_EQ(CountryCodeText(f.list.master[0]->country), "US");
    EXPECT_TRUE(f.ui.Messages().empty());
}

TEST(ImportProxies, ServiceSourcesSetTheirFields) {
    ModelFixture f(BuildFolder() + "/no-such-ip2country.dat");
    const std::string path = f.folder.File("service.txt");
    // The third line has level 3, which the service pattern refuses, so each import adds 2.
    WriteWholeFile(path, "5.6.7.8:3128#2#DE\r\n1.1.1.1:80#1#US\r\n2.2.2.2:80#3#US\r\n");
    // For each service source, the expected google and https codes: 1 for the field that source
    // vouches for, -2 for the other.
    struct Case {
        int source;
        int google;
        int https;
    } cases[] = {{kImportServiceWorking, -2, -2}, {kImportServiceGoogle, 1, -2}, {kImportServiceHttps, -2, 1}};
    for (const Case& c : cases) {
        f.list.Clear();
        // Each proxy of a service list counts as working and anonymous.
        f.list.working = 5;
        f.list.anonymous = 7;
        EXPECT_EQ(f.model.ImportProxies(path, c.source), 2);
        EXPECT_EQ(f.list.working.load(), 7);
        EXPECT_EQ(f.list.anonymous.load(), 9);
        ASSERT_EQ(f.list.master.size(), 2u);
        // The order of the two records is not asserted, so the DE record is found by its port.
        const CProxyRecord* de = f.list.master[0]->port == std::string("3128") ? f.list.master[0] : f.list.master[1];
        EXPECT_EQ(de->anonymity, 2);
        EXPECT_EQ(de->status, kStatusGood);
        EXPECT_EQ(de->latency, 1000);
        EXPECT_EQ(de->country, CountryIdByCode("DE"));
        EXPECT_EQ(de->google, c.google);
        EXPECT_EQ(de->https, c.https);
    }
}

TEST(ImportProxies, PathErrors) {
    ModelFixture f;
    // An empty path returns -1 without any message.
    EXPECT_EQ(f.model.ImportProxies("", kImportFile), -1);
    EXPECT_TRUE(f.ui.Messages().empty());
    EXPECT_EQ(f.model.ImportProxies(f.folder.File("missing.txt"), kImportFile), -1);
    ASSERT_EQ(f.ui.Messages().size(), 1u);
    EXPECT_EQ(f.ui.Messages()[0], "Couldn't open source file: No such file or directory");
    // A folder given as a service source fails like any unreadable file and shows the error text.
    EXPECT_EQ(f.model.ImportProxies(f.folder.Path(), kImportServiceHttps), -1);
    EXPECT_EQ(f.ui.Messages().back(), "Couldn't open source file: Is a directory");
    EXPECT_TRUE(f.list.master.empty());
    // Failed imports leave the list untouched and cause no redraw.
    EXPECT_EQ(f.host.redraws, 0);
}

// Files that never end (/dev/zero), grow without bound (/dev/urandom) or
// may never answer (a pipe without a writer, a socket) are refused at once.
TEST(ImportProxies, OnlyRegularFilesAreRead) {
    ModelFixture f;
    const std::string fifo = f.folder.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = f.folder.File("socket");
    // The bound socket makes the path exist as a socket file. It is closed only after every case
    // has run.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    // snprintf copies the path into sun_path and cuts it to fit, always leaving a terminating zero
    // byte.
    std::snprintf(where.sun_path, sizeof where.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {"/dev/zero", "Couldn't open source file: Not a regular file (a device, pipe or socket)"},
        {"/dev/urandom", "Couldn't open source file: Not a regular file (a device, pipe or socket)"},
        {fifo, "Couldn't open source file: Not a regular file (a device, pipe or socket)"},
        {socketPath, "Couldn't open source file: Not a regular file (a device, pipe or socket)"},
        {f.folder.Path(), "Couldn't open source file: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // LoadList goes through the same file check as ImportProxies and returns -1 for every
        // case.
        EXPECT_EQ(f.model.LoadList(c.path), -1);
        EXPECT_EQ(f.ui.Messages().back(), c.message);
    }
    close(listener);
    EXPECT_TRUE(f.list.master.empty());
}

TEST(ImportProxies, ZeroByteEndsTheUsablePartOfAChunk) {
    ModelFixture f;
    const std::string path = f.folder.File("zero.txt");
    // The explicit length 22 keeps the embedded zero byte, which the const char* constructor alone
    // would stop at. Only the proxy before that byte counts.
    WriteWholeFile(path, std::string("1.1.1.1:80\0 2.2.2.2:80", 22));
    EXPECT_EQ(f.model.ImportProxies(path, kImportFile), 1);
}

TEST(ImportProxies, BigTextAsksForFastMode) {
    std::string text = "abc:de\r\n1.2.3.4:123456\r\n1.2.3.4:8080\r\n";
    while (text.size() <= 2 * 1048576) text += "just some words with no proxy in them at all\r\n";
    // Both answers give the same single proxy. The only valid line is ip:port, and the six-digit
    // port fails both parsers.
    for (bool fast : {true, false}) {
        ModelFixture f;
        f.ui.QueueAnswer(fast);
        const std::string path = f.folder.File("big.txt");
        WriteWholeFile(path, text);
        const int count = f.model.ImportProxies(path, kImportFile);
        ASSERT_EQ(f.ui.Questions().size(), 1u);
        EXPECT_EQ(f.ui.Questions()[0],
                  "You are loading a big file. Do you want to use the fast mode? It only supports the proxy list "
                  "with the IP:Port format.");
        EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"1.2.3.4:8080"}));
        EXPECT_EQ(count, 1);
    }
}

TEST(ListCommands, LoadListLogsAndAsksToTest) {
    ModelFixture f;
    const std::string path = f.folder.File("proxies.txt");
    WriteWholeFile(path, "1.2.3.4:80\r\n5.6.7.8:8080\r\n");
    // Answers the question asked after a load that found proxies. "true" posts one test-all to the
    // host.
    f.ui.QueueAnswer(true);
    EXPECT_EQ(f.model.LoadList(path), 2);
    EXPECT_NE(f.ui.LogText().find("Loaded 2 proxies from " + path + "\r\n"), std::string::npos);
    EXPECT_EQ(f.ui.Questions(), (std::vector<std::string>{"Would you like to test the proxy list now?"}));
    EXPECT_EQ(f.host.testAllPosts, 1);

    const std::string empty = f.folder.File("empty.txt");
    WriteWholeFile(empty, "nothing here");
    EXPECT_EQ(f.model.LoadList(empty), 0);
    EXPECT_NE(f.ui.LogText().find("Loaded 0 proxies from " + empty + "\r\n"), std::string::npos);
    // A load of zero proxies logs its line but asks nothing more.
    EXPECT_EQ(f.ui.Questions().size(), 1u);

    // An empty path returns -1 and writes no "Loaded" line with an empty name.
    EXPECT_EQ(f.model.LoadList(""), -1);  // cancelled dialog
    EXPECT_EQ(f.ui.LogText().find("from \r\n"), std::string::npos);
}

TEST(ListCommands, PasteIsRefusedWhileBusy) {
    ModelFixture f;
    f.host.busy = true;
    // While the host is busy, Paste refuses, shows the message and adds nothing.
    EXPECT_EQ(f.model.Paste("1.2.3.4:80"), -1);
    EXPECT_EQ(f.ui.Messages(), (std::vector<std::string>{"Can't operate the list while testing."}));
    EXPECT_TRUE(f.list.master.empty());

    f.host.busy = false;
    // Answering "false" to the test question posts no test-all.
    f.ui.QueueAnswer(false);
    EXPECT_EQ(f.model.Paste("1.2.3.4:80"), 1);
    EXPECT_NE(f.ui.LogText().find("Load 1 proxies from the clipboard.\r\n"), std::string::npos);
    EXPECT_EQ(f.host.testAllPosts, 0);
}

TEST(ListCommands, AddProxyNeedsExactlyOneProxy) {
    ModelFixture f;
    // Returns true when the ip and port boxes together give one proxy, and logs the addition.
    EXPECT_TRUE(f.model.AddProxy("1.2.3.4", "80"));
    EXPECT_NE(f.ui.LogText().find("Add the proxy 1.2.3.4:80 to the list.\r\n"), std::string::npos);

    EXPECT_FALSE(f.model.AddProxy("1.2.3.4", ""));
    EXPECT_EQ(f.ui.Messages(), (std::vector<std::string>{"The proxy you input is incorrect."}));
    EXPECT_EQ(f.list.master.size(), 1u);

    // Two proxies in the boxes: refused, but both stay in the list.
    EXPECT_FALSE(f.model.AddProxy("1.1.1.1:81 2.2.2.2", "82"));
    EXPECT_EQ(f.list.master.size(), 3u);

    f.host.busy = true;
    // MayAddProxy refuses while the host is busy and shows the same busy message.
    EXPECT_FALSE(f.model.MayAddProxy());
    EXPECT_EQ(f.ui.Messages().back(), "Can't operate the list while testing.");
}

TEST(ListCommands, AddProxyRefusesAddressesOutOfRange) {
    // Each case runs in a fresh fixture. The ip box may hold a whole ip:port with an empty port
    // box. Every case is refused with the "incorrect" message and leaves the list empty.
    const std::pair<const char*, const char*> typed[] = {
        {"127.0.6.9:70000", ""}, {"127.0.6.9", "70000"}, {"256.1.1.1", "80"}, {"1.2.3.4", "65536"}, {"1.2.3.4", "0"},
    };
    for (const auto& [ip, port] : typed) {
        ModelFixture f;
        EXPECT_FALSE(f.model.AddProxy(ip, port)) << ip << " " << port;
        EXPECT_TRUE(f.list.master.empty()) << ip << " " << port;
        EXPECT_EQ(f.ui.Messages(), (std::vector<std::string>{"The proxy you input is incorrect."}));
    }
}

}  // namespace
