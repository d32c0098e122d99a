// The export text: categories, line format, sections and title block, to the
// byte; the dialog's opening rules, Save's refusals and the clipboard text.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/ExportText.h"
#include "formats/SaveListRules.h"
#include "model/CountryTable.h"
#include "model/ProxyRecord.h"
#include "platform/Paths.h"
#include "settings/Settings.h"
#include "support/ExportExample.h"
#include "support/TempDir.h"

namespace {

// Test values of one record, given in brace order {address, status, anonymity, latency, https};
// the address is "ip:port", and any member left out stays kStatusUnknown or kNotKnown.
struct Fields {
    const char* address;
    int status = kStatusUnknown;
    int anonymity = kNotKnown;
    int latency = kNotKnown;
    int https = kNotKnown;
};

// Owns the records built from a list of Fields and hands out raw pointers to them in list, which
// is what the export functions take; those pointers stay valid only while the Records object
// lives.
class Records {
public:
    explicit Records(std::initializer_list<Fields> fields) {
        for (const Fields& f : fields) {
            auto r = std::make_unique<CProxyRecord>();
            const std::string address = f.address;
            // Every address given in these tests holds a colon: the IP is the text before the
            // first one and the port the text after it.
            const size_t colon = address.find(':');
            r->SetIp(address.substr(0, colon));
            r->SetPort(address.substr(colon + 1));
            r->status = f.status;
            r->anonymity = f.anonymity;
            r->latency = f.latency;
            r->https = f.https;
            list.push_back(r.get());
            owned_.push_back(std::move(r));
        }
    }
    std::vector<CProxyRecord*> list;

private:
    std::vector<std::unique_ptr<CProxyRecord>> owned_;
};

// A timeout of 5 and 20 threads come out in the title block as "Timeout: 5S, Threads: 20".
ExportTitle Title() { return ExportTitle{kExportExampleTime, kExportExampleJudge, 5, 20}; }

// Builds the categories from the options' country and speed flags and then the text, passing the
// same testAnon to both steps, and keeps only the text.
std::string Export(const Records& r, const ExportOptions& o, bool testAnon = true) {
    return BuildExportText(BuildExportCategories(r.list, o.country, o.speed, testAnon), o, Title(), testAnon).text;
}

}  // namespace

// Three good proxies, two at anonymity 1 and one at 2, with Level 1, Level 2 and the speed
// selected, must match the stored example exactly and count all three.
TEST(ExportText, WorkedExampleIsWrittenToTheByte) {
    Records r{{"1.2.3.4:8080", kStatusGood, 1, 812},
              {"5.6.7.8:3128", kStatusGood, 2, 2345},
              {"9.9.9.9:80", kStatusGood, 1, 1500}};
    ExportOptions o;
    o.level1 = o.level2 = o.speed = true;
    const ExportText t = BuildExportText(BuildExportCategories(r.list, false, true, true), o, Title(), true);
    EXPECT_EQ(t.text, kExportExample);
    EXPECT_EQ(t.total, 3);
}

// Anonymity 1 goes to Level 1, 3 to Level 3, an unknown status to Unchecked and a bad proxy with
// failed tests to Timeout; https 1 also puts the first proxy under Https. An empty section is
// still written, with its (0) count.
TEST(ExportText, EverySectionInItsOrderAndFormat) {
    Records r{{"10.0.0.1:1", kStatusGood, 1, 100, 1},
              {"10.0.0.2:2", kStatusGood, 3, 200},
              {"10.0.0.3:3", kStatusUnknown},
              {"10.0.0.4:4", kStatusBad, kFailed, kFailed}};
    // Only the Level 3 proxy is marked for Google, so it alone appears in that section.
    r.list[1]->google = 1;
    ExportOptions o;
    o.level1 = o.level2 = o.level3 = o.https = o.unchecked = o.timeout = o.google = true;
    const ExportText t = BuildExportText(BuildExportCategories(r.list, false, false, true), o, Title(), true);
    EXPECT_EQ(t.text.substr(t.text.find("\r\n\r\n") + 4),
              "[High Anonymous / Level1 Proxies (1)]\r\n10.0.0.1:1\r\n\r\n"
              "[Anonymous / Level2 Proxies (0)]\r\n\r\n"
              "[Transparent / Level3 Proxies (1)]\r\n10.0.0.2:2\r\n\r\n"
              "[Google Proxies (1)]\r\n10.0.0.2:2\r\n\r\n"
              "[Https Proxies (1)]\r\n10.0.0.1:1\r\n\r\n"
              "[Unchecked Proxies (1)]\r\n10.0.0.3:3\r\n\r\n"
              "[Timeout Proxies (1)]\r\n10.0.0.4:4\r\n");
    // Level 1 and Https hold the same proxy, Level 3 and Google another one:
    // each is counted in both sections.
    EXPECT_EQ(t.total, 6);
}

// No record has been checked, so the opening options turn Unchecked on although the settings store
// it off; the unknown latency writes no speed suffix even with the speed selected.
TEST(ExportText, UntestedListOpensWithUncheckedAndNoSpeedSuffix) {
    Records r{{"1.1.1.1:80"}, {"2.2.2.2:8080"}};
    CSettings s = DefaultSettings(110);
    s.SaveUnchecked = 0;
    s.SaveLevel1 = s.SaveLevel2 = s.SaveLevel3 = 0;
    const ExportOptions o = OpeningExportOptions(s, r.list);
    EXPECT_TRUE(o.unchecked);
    EXPECT_TRUE(o.speed);
    EXPECT_EQ(Export(r, o), "Checked by Vantor\r\n2026-01-02 03:04:05\r\nProxyjudge: http://127.0.0.9:9/azenv.php\r\n"
                            "Timeout: 5S, Threads: 20\r\n\r\n"
                            "[Unchecked Proxies (2)]\r\n1.1.1.1:80\r\n2.2.2.2:8080\r\n\r\n");
}

// Without the anonymity test only proxies with a latency above zero (300 and 1200 ms) are listed,
// as Unclassified; the failed, unknown and zero-latency ones are not. The opening options select
// all three levels although the settings store them off.
TEST(ExportText, WithoutTheAnonymityTestMeasuredProxiesAreUnclassified) {
    Records r{{"1.1.1.1:80", kStatusGood, kNotKnown, 300},
              {"2.2.2.2:80", kStatusActive, kNotKnown, 1200},
              {"3.3.3.3:80", kStatusBad, kNotKnown, kFailed},
              {"4.4.4.4:80", kStatusUnknown},
              {"5.5.5.5:80", kStatusGood, kNotKnown, 0}};
    CSettings s = DefaultSettings(110);
    s.TestAnon = 0;
    s.SaveLevel1 = s.SaveLevel2 = s.SaveLevel3 = 0;
    s.SaveUnchecked = 0;
    const ExportOptions o = OpeningExportOptions(s, r.list);
    EXPECT_TRUE(o.level1 && o.level2 && o.level3);
    ExportOptions noTitle = o;
    noTitle.noTitle = true;
    EXPECT_EQ(Export(r, noTitle, false), "1.1.1.1:80#0.3S\r\n2.2.2.2:80#1.2S\r\n");
    const std::string titled = Export(r, o, false);
    EXPECT_NE(titled.find("[Transparent / Level3 Proxies (0)]\r\n\r\n[Unclassified Proxies (2)]\r\n"
                          "1.1.1.1:80#0.3S\r\n2.2.2.2:80#1.2S\r\n"),
              std::string::npos)
        << titled;
    EXPECT_EQ(titled.substr(titled.size() - 2), "\r\n");
    // One level left out: no Unclassified section.
    ExportOptions two = o;
    two.level3 = false;
    EXPECT_EQ(Export(r, two, false).find("Unclassified"), std::string::npos);
}

// Level 2 holds the first proxy and Timeout the second; every other selected section is empty and
// writes nothing. With those two deselected no line is left and the text is empty, title included.
TEST(ExportText, NoTitleWritesOnlyProxyLinesAndEmptySectionsAddNothing) {
    Records r{{"1.1.1.1:80", kStatusGood, 2, 100}, {"2.2.2.2:80", kStatusBad, kFailed, kFailed}};
    ExportOptions o;
    o.noTitle = true;
    o.level1 = o.level2 = o.level3 = o.unchecked = o.timeout = true;
    EXPECT_EQ(Export(r, o), "1.1.1.1:80\r\n2.2.2.2:80\r\n");
    o.level2 = o.timeout = false;
    EXPECT_EQ(Export(r, o), "");
}

// A latency of zero, a negative one or a marker gives no suffix; any positive one is written as
// seconds with one decimal. The exact tie 0.25 s comes out as 0.2, and INT_MAX ms as 2147483.6 S.
TEST(ExportText, SpeedSuffixOnlyForAMeasuredLatencyRoundedAsPrintfDoes) {
    struct Case {
        int latency;
        const char* line;
    };
    const Case cases[] = {{kNotKnown, "1.2.3.4:8080\r\n"}, {kFailed, "1.2.3.4:8080\r\n"}, {0, "1.2.3.4:8080\r\n"},
                          {-7, "1.2.3.4:8080\r\n"},        {1, "1.2.3.4:8080#0.0S\r\n"}, {1234, "1.2.3.4:8080#1.2S\r\n"},
                          {250, "1.2.3.4:8080#0.2S\r\n"},  {2345, "1.2.3.4:8080#2.3S\r\n"},
                          {2147483647, "1.2.3.4:8080#2147483.6S\r\n"}};
    for (const Case& c : cases) {
        CProxyRecord r;
        r.SetIp("1.2.3.4");
        r.SetPort("8080");
        r.latency = c.latency;
        std::string line;
        // The third argument asks for the country and the fourth for the speed; the line is
        // appended to whatever the string already holds.
        AppendExportLine(line, r, false, true);
        EXPECT_EQ(line, c.line) << c.latency;
    }
    // Every latency of the first hundred seconds against printf itself.
    CProxyRecord r;
    r.SetIp("1.2.3.4");
    r.SetPort("80");
    // ASSERT stops at the first mismatching latency instead of reporting up to a hundred thousand
    // failures.
    for (int ms = 1; ms <= 100000; ++ms) {
        r.latency = ms;
        std::string line;
        AppendExportLine(line, r, false, true);
        char expected[64];
        std::snprintf(expected, sizeof expected, "1.2.3.4:80#%.1fS\r\n", ms / 1000.0);
        ASSERT_EQ(line, expected) << ms;
    }
}

// A known country is written as its code, a failed lookup as "--" and an unknown one as nothing
// after the "#"; the three lines pile up in one string.
TEST(ExportText, CountryCodeComesBeforeTheSpeed) {
    CProxyRecord r;
    r.SetIp("1.2.3.4");
    r.SetPort("8080");
    r.latency = 500;
    std::string line;
    r.country = CountryIdByCode("DE");
    AppendExportLine(line, r, true, true);
    r.country = kFailed;
    AppendExportLine(line, r, true, false);
    r.country = kNotKnown;
    AppendExportLine(line, r, true, false);
    EXPECT_EQ(line, "1.2.3.4:8080#DE#0.5S\r\n1.2.3.4:8080#--\r\n1.2.3.4:8080#\r\n");
}

// SOCKS4 and SOCKS5 proxies get their scheme in front, HTTP and an undetected kind are written
// bare; 12345600 ms gives "#12345.6S".
TEST(ExportText, SocksProxiesAreWrittenWithTheirScheme) {
    struct Case {
        ProxyKind kind;
        const char* line;
    } cases[] = {
        {ProxyKind::kHttp, "255.255.255.255:65535#DE#12345.6S\r\n"},
        {ProxyKind::kSocks4, "socks4://255.255.255.255:65535#DE#12345.6S\r\n"},
        {ProxyKind::kSocks5, "socks5://255.255.255.255:65535#DE#12345.6S\r\n"},
        {ProxyKind::kDetect, "255.255.255.255:65535#DE#12345.6S\r\n"},  // never found: as given
    };
    for (const Case& c : cases) {
        CProxyRecord r;
        r.SetIp("255.255.255.255");
        r.SetPort("65535");
        r.latency = 12345600;
        r.country = CountryIdByCode("DE");
        r.kind = c.kind;
        std::string line;
        AppendExportLine(line, r, true, true);
        EXPECT_EQ(line, c.line);
    }
}

// Country comes out off though SaveCountry is 1, and Https and Speed stay off while their tests
// are off, though SaveSSL and SaveDelay are 1; they turn on once TestSSL and TestDelay do.
TEST(ExportDialogRules, OpeningOptionsFollowTheTestItemsAndCountryIsAlwaysOff) {
    Records tested{{"1.1.1.1:80", kStatusGood, 1, 100}};
    CSettings s = DefaultSettings(110);
    s.SaveCountry = 1;
    s.SaveSSL = 1;
    s.SaveDelay = 1;
    s.SaveUnchecked = 0;
    s.SaveTimeout = 1;
    s.SaveNoTitle = 1;
    s.SaveLevel2 = 0;
    s.TestSSL = 0;
    s.TestDelay = 0;
    ExportOptions o = OpeningExportOptions(s, tested.list);
    EXPECT_FALSE(o.country);
    EXPECT_FALSE(o.https);
    EXPECT_FALSE(o.speed);
    EXPECT_FALSE(o.unchecked);
    EXPECT_FALSE(o.google);
    EXPECT_FALSE(o.level2);
    EXPECT_TRUE(o.level1 && o.level3 && o.timeout && o.noTitle);
    s.TestSSL = 1;
    s.TestDelay = 1;
    o = OpeningExportOptions(s, tested.list);
    EXPECT_TRUE(o.https && o.speed);
    // Storing keeps every option and the path; the country stays off.
    CSettings stored = s;
    // StoreExportOptions writes SaveCountry as 0 even though the settings it starts from hold 1.
    StoreExportOptions(stored, o, "/tmp/x/proxy.txt");
    EXPECT_EQ(stored.SaveCountry, 0);
    EXPECT_EQ(stored.SaveLevel2, 0);
    EXPECT_EQ(stored.SaveSSL, 1);
    EXPECT_EQ(stored.SaveNoTitle, 1);
    EXPECT_EQ(stored.SaveFilePath, "/tmp/x/proxy.txt");
    // An empty list opens as stored.
    EXPECT_FALSE(OpeningExportOptions(s, {}).unchecked);
}

TEST(ExportDialogRules, SaveRefusesBadPathsAndCreatesMissingFolders) {
    TempDir dir("vantor-export");
    struct Case {
        std::string path;
        std::string text;
        std::string message;
    };
    // Order matters: the fourth case creates the folder "new" that the last one finds in its way.
    // An empty path is refused with the same message as empty text, and the bytes 0x01 and 0xff
    // are written as given.
    const Case cases[] = {
        {"proxy.txt", "a\r\n", kExportNoFolder},
        {"", "a\r\n", kExportEmptyText},
        {dir.File("p.txt"), "", kExportEmptyText},
        {dir.File("new/deeper/proxy.txt"), "x\r\ny\r\n", ""},
        {dir.File("p.txt"), "\x01\xff\r\n", ""},
        {dir.File("new"), "a", kExportCannotCreate},  // a folder stands there
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteExportFile(c.path, c.text), c.message) << c.path;
        if (c.message.empty()) {
            EXPECT_EQ(ReadWholeFile(c.path), c.text);
        }
    }
    // The folder that stood in the way is untouched.
    struct stat st {};
    ASSERT_EQ(stat(dir.File("new").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // An absolute folder gets "/proxy.txt" appended, with no doubled slash after a trailing one; a
    // relative folder gives an empty path.
    EXPECT_EQ(ExportPathInFolder(dir.Path()), dir.Path() + "/proxy.txt");
    EXPECT_EQ(ExportPathInFolder(dir.Path() + "/"), dir.Path() + "/proxy.txt");
    EXPECT_EQ(ExportPathInFolder("relative"), "");
}

TEST(ExportDialogRules, ClipboardTextJoinsTheRowsWithoutAFinalLineEnd) {
    Records r{{"1.1.1.1:80"}, {"2.2.2.2:3128"}, {"3.3.3.3:8080"}, {"4.4.4.4:1"}};
    // Rows 0, 2 and 3 are joined by "\r\n" with none after the last; no rows give an empty text.
    EXPECT_EQ(ClipboardText(r.list, {0, 2, 3}), "1.1.1.1:80\r\n3.3.3.3:8080\r\n4.4.4.4:1");
    EXPECT_EQ(ClipboardText(r.list, {}), "");
    EXPECT_EQ(CopyLogLine(3), "Copy 3 proxies into the clipboard.\r\n");
}

TEST(ExportDialogRules, DefaultPathIsInTheDocumentsFolder) {
    TempDir home("vantor-home");
    const std::string config = home.File("config");
    CreateFolderPath(config);
    ASSERT_TRUE(WriteWholeFile(config + "/user-dirs.dirs", "# made by a test\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"));
    struct stat before {};
    ASSERT_EQ(stat(home.Path().c_str(), &before), 0);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The environment is changed only in a forked child, so the test process keeps its own. The
    // first answer follows XDG_DOCUMENTS_DIR in the user-dirs.dirs under XDG_CONFIG_HOME; the
    // folder made here is not $HOME/.config, so once that variable is unset the expected path
    // falls back to $HOME/Documents.
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::string answers = DefaultSettings(110).SaveFilePath + "\n";
        unsetenv("XDG_CONFIG_HOME");
        answers += DefaultSettings(110).SaveFilePath + "\n";
        (void)!write(pipeFds[1], answers.data(), answers.size());
        // _exit ends the child without running exit handlers or flushing the stdio buffers it
        // copied from the parent.
        _exit(0);
    }
    // The parent closes its write end so that read returns 0 once the child has exited.
    close(pipeFds[1]);
    std::string answers;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) answers.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(answers, home.Path() + "/Docs/proxy.txt\n" + home.Path() + "/Documents/proxy.txt\n");
    // Asking wrote nothing into the folders.
    struct stat after {};
    ASSERT_EQ(stat(home.Path().c_str(), &after), 0);
    // An unchanged modification time of the home folder shows that neither Docs nor Documents was
    // created there.
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// The program's folder is writable here (a build folder, or root on an
// installed package), which is exactly when it must still be refused.
TEST(ExportDialogRules, NothingIsWrittenIntoTheProgramFolder) {
    // The paths reach the program folder directly, through a subfolder and through "..": for a
    // folder "/opt/app" the last is "/opt/app/../app/proxy.txt". Each must be refused and leave no
    // file behind, while a temporary folder elsewhere accepts the same text.
    const std::string program = ProgramFolder();
    const std::string paths[] = {program + "/proxy.txt", program + "/lists/proxy.txt",
                                 program + "/../" + program.substr(program.rfind('/') + 1) + "/proxy.txt"};
    for (const std::string& path : paths) {
        EXPECT_EQ(WriteExportFile(path, "1.2.3.4:80\r\n"), kExportNoFolder) << path;
        EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
    }
    EXPECT_EQ(ExportPathInFolder(program), "");
    EXPECT_EQ(ExportPathInFolder(program + "/"), "");
    TempDir elsewhere("vantor-export");
    EXPECT_EQ(WriteExportFile(elsewhere.File("proxy.txt"), "1.2.3.4:80\r\n"), "");
}
