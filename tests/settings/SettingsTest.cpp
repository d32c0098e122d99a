/*
 * Checks LoadSettings, SaveSettings and DefaultSettings against VNT_Setting.ini in a temporary
 * folder. LoadSettings takes a version code and a data folder, and the MaxThread and SaveFilePath
 * defaults are derived from them; tests reload with other codes and folders to show that stored
 * values win. The cases are the first save's keys and their order, round trips, the country flag
 * list, damaged and binary files, keys the program does not know, unwritable folders, saves killed
 * part-way, removal of leftover temporary files, refused line breaks, and a single open per load.
 */
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <random>

#include "platform/AtomicFile.h"
#include "settings/Ini.h"
#include "settings/Settings.h"
#include "support/TempDir.h"

namespace {

class SettingsFile : public ::testing::Test {
protected:
    // Seeding goes through the atomic replace, so a test never reads a half-written seed. A failed
    // ASSERT here ends only this helper, not the test.
    void Write(const std::string& text) { ASSERT_TRUE(ReplaceFileAtomically(path_, text)); }
    std::string Read() { return ReadWholeFile(path_); }

    TempDir dir_{"vantor-settings"};
    const std::string folder_ = dir_.Path();
    const std::string path_ = dir_.File("VNT_Setting.ini");
};

// The temporary files of interrupted saves left beside the settings file.
int Leftovers(const std::string& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("VNT_Setting.ini.", 0) == 0) ++count;
    return count;
}

}  // namespace

// A fresh machine: every key, in the order the first save writes it, with
// the default value it is written with.
TEST_F(SettingsFile, FreshMachineGetsTheDefaultsAndTheFirstSaveWritesEveryKeyInOrder) {
    std::string allShown;
    // i runs from 0 to 256, giving 257 ones joined by commas, e.g. "1,1,1" for three.
    for (int i = 0; i <= 256; ++i) allShown += i ? ",1" : "1";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"MaxThread", "20"},
        {"Timeout", "5"},
        {"SwitchInterval", "0"},
        {"SimulateBrowser", "0"},
        {"StrictTest", "0"},
        {"TestDelay", "1"},
        {"TestAnon", "1"},
        {"TestCountry", "1"},
        {"TestSSL", "0"},
        {"TestEmail", "0"},
        {"SaveLevel1", "1"},
        {"SaveLevel2", "1"},
        {"SaveLevel3", "1"},
        {"SaveSSL", "0"},
        {"SaveUnchecked", "0"},
        {"SaveTimeout", "0"},
        {"SaveCountry", "1"},
        {"SaveNoTitle", "0"},
        {"SaveDelay", "1"},
        {"CheckSystem", "0"},
        {"ChangeIEProxy", "1"},
        {"ChangeFFProxy", "1"},
        {"FirstRun", "1"},
        {"AutoSort", "1"},
        {"AutoEmpty", "0"},
        {"AskAutoEmpty", "1"},
        {"RetryTimes", "1"},
        {"ProxyOption", "0"},
        {"DownloadType", "1"},
        {"TestAgainst", "0"},
        {"TestDistance", "0"},
        {"CloseTime", "0"},
        {"ProxyJudge", "http://azenv.net/azenv.php"},
        {"SaveFilePath", "/opt/vantor/proxy.txt"},
        {"ServiceEmail", ""},
        {"ProxyDownload", "49.10.28.66:8604"},
        {"TestAgainstUrl", "http://captive.apple.com/hotspot-detect.html"},
        {"TestAgainstKeyword", "Success"},
        {"ConntryFilters", allShown},
        {"VendorSite", ""},
        {"IpEchoUrl", "http://api.ipify.org/"},
        {"TestSSLUrl", "https://www.wikipedia.org/"},
        {"TestSSLKeyword", "Wikipedia"},
        {"TestEmailHost", "smtp.gmail.com"},
        {"ClientId", ""},  // made at the first list download
        {"CountryDataUrl",
         "https://cdn.jsdelivr.net/npm/@ip-location-db/geo-whois-asn-country-mmdb/geo-whois-asn-country-ipv4.mmdb"},
        {"WatchInterval", "30"},
        {"WatchFailures", "2"},
        {"SwitchTransparent", "0"},
    };
    // Nothing is on disk yet, so code 110 and folder /opt/vantor give MaxThread 20 and a
    // SaveFilePath inside that folder.
    CSettings s = LoadSettings(path_, 110, "/opt/vantor");
    EXPECT_EQ(s.google, 0);
    EXPECT_EQ(s.gateway, 0);
    ASSERT_TRUE(SaveSettings(s, path_));
    const std::string text = Read();
    EXPECT_EQ(text.rfind("[Settings]\r\n", 0), 0u);
    std::vector<std::pair<std::string, std::string>> written;
    // Skips the header line, then splits on CR LF and keeps the name and value on each side of
    // each line's first '='. The last line may lack CR LF, hence the npos check after the split.
    size_t start = text.find("\r\n") + 2;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) written.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    // Comparing the whole vector checks the key order as well as the values, and shows that no
    // other key was written.
    EXPECT_EQ(written, expected);
    // The file read back gives the same record.
    const CSettings back = LoadSettings(path_, 104, "/elsewhere");
    EXPECT_EQ(back.MaxThread, 20);
    EXPECT_EQ(back.SaveFilePath, "/opt/vantor/proxy.txt");
    EXPECT_EQ(back.ConntryFilters, std::vector<int>(257, 1));
}

TEST_F(SettingsFile, MaxThreadDefaultFollowsTheOsVersionCode) {
    EXPECT_EQ(LoadSettings(path_, 104, "/p").MaxThread, 8);   // XP
    EXPECT_EQ(LoadSettings(path_, 106, "/p").MaxThread, 8);
    EXPECT_EQ(LoadSettings(path_, 107, "/p").MaxThread, 20);
    EXPECT_EQ(LoadSettings(path_, 108, "/p").MaxThread, 20);  // Windows 7
    Write("[Settings]\r\nMaxThread=55\r\n");
    // A stored value overrides the version-derived default, even for code 104.
    EXPECT_EQ(LoadSettings(path_, 104, "/p").MaxThread, 55);
}

TEST_F(SettingsFile, RoundTripKeepsEveryValue) {
    // Values at the edges: a negative retry count, zero intervals, a large CloseTime, strings with
    // spaces, and the first and last country flags cleared.
    CSettings s = DefaultSettings(110, "/p");
    s.MaxThread = 300;
    s.Timeout = 9;
    s.SwitchInterval = 0;
    s.StrictTest = 1;
    s.RetryTimes = -1;
    s.CloseTime = 493000;
    s.ProxyJudge = "http://judge.test/azenv.php";
    s.ServiceEmail = "someone@example.org";
    s.TestAgainstKeyword = "Key word";
    s.VendorSite = "127.0.0.9:8080";
    s.TestSSLUrl = "https://127.0.0.9:8443/page";
    s.TestSSLKeyword = "lab word";
    s.TestEmailHost = "127.0.0.9:2525";
    s.WatchInterval = 0;
    s.WatchFailures = 7;
    s.SwitchTransparent = 1;
    s.ConntryFilters[0] = 0;
    s.ConntryFilters[256] = 0;
    ASSERT_TRUE(SaveSettings(s, path_));

    CSettings back = LoadSettings(path_, 104, "/other");
    EXPECT_EQ(back.MaxThread, 300);
    EXPECT_EQ(back.Timeout, 9);
    EXPECT_EQ(back.SwitchInterval, 0);
    EXPECT_EQ(back.StrictTest, 1);
    EXPECT_EQ(back.RetryTimes, -1);
    EXPECT_EQ(back.CloseTime, 493000);
    EXPECT_EQ(back.ProxyJudge, s.ProxyJudge);
    // This load is given a different folder, yet the path saved from folder /p comes back.
    EXPECT_EQ(back.SaveFilePath, "/p/proxy.txt");
    EXPECT_EQ(back.ServiceEmail, s.ServiceEmail);
    EXPECT_EQ(back.TestAgainstKeyword, "Key word");
    EXPECT_EQ(back.VendorSite, "127.0.0.9:8080");
    EXPECT_EQ(back.TestSSLUrl, "https://127.0.0.9:8443/page");
    EXPECT_EQ(back.TestSSLKeyword, "lab word");
    EXPECT_EQ(back.TestEmailHost, "127.0.0.9:2525");
    EXPECT_EQ(back.WatchInterval, 0);
    EXPECT_EQ(back.WatchFailures, 7);
    EXPECT_EQ(back.SwitchTransparent, 1);
    EXPECT_EQ(back.ConntryFilters, s.ConntryFilters);
}

TEST_F(SettingsFile, CountryFilterEdgeCases) {
    struct Case {
        const char* stored;
        std::vector<int> head;  // expected first entries; the rest must be 0
    };
    // Empty fields and text that is not a number become 0, other integers such as 2 and -1 are
    // kept, and a short list is padded with 0 to 257 entries. So an empty stored list gives all
    // zeros, not the all-ones default.
    const Case cases[] = {
        {"1,0,1", {1, 0, 1}},
        {"", {}},
        {"1,,1", {1, 0, 1}},
        {"x,2,-1", {0, 2, -1}},
        {"1,1,1,1", {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Write(std::string("[Settings]\r\nConntryFilters=") + c.stored + "\r\n");
        std::vector<int> flags = LoadSettings(path_, 110, "/p").ConntryFilters;
        ASSERT_EQ(flags.size(), 257u);
        for (size_t i = 0; i < flags.size(); ++i)
            EXPECT_EQ(flags[i], i < c.head.size() ? c.head[i] : 0) << "entry " << i;
    }

    // Surplus fields are ignored.
    std::string many;
    // 300 fields with a trailing comma, of which only the first 257 are kept.
    for (int i = 0; i < 300; ++i) many += "1,";
    Write("[Settings]\r\nConntryFilters=" + many + "\r\n");
    EXPECT_EQ(LoadSettings(path_, 110, "/p").ConntryFilters, std::vector<int>(257, 1));

    // 257 flags are written as 513 characters without a trailing comma.
    CSettings s = DefaultSettings(110, "/p");
    ASSERT_TRUE(SaveSettings(s, path_));
    CIni ini(path_.c_str());
    std::string value = ini.ReadString("Settings", "ConntryFilters", nullptr);
    // 257 digits plus 256 commas gives 513.
    EXPECT_EQ(value.size(), 513u);
    EXPECT_NE(value.back(), ',');

    s.ConntryFilters.clear();
    ASSERT_TRUE(SaveSettings(s, path_));
    // An empty flag list saves the key with an empty value. ini was opened before this save yet
    // reads the new file, and since the key is present it gives "" rather than the default.
    EXPECT_EQ(ini.ReadString("Settings", "ConntryFilters", "default"), "");
}

TEST_F(SettingsFile, PresentButEmptyStringIsNotTheDefault) {
    // A value of only spaces comes back empty. A present empty key keeps "", while the absent
    // ProxyDownload gets its default.
    Write("[Settings]\r\nProxyJudge=\r\nTestAgainstKeyword=  \r\n");
    CSettings s = LoadSettings(path_, 110, "/p");
    EXPECT_EQ(s.ProxyJudge, "");
    EXPECT_EQ(s.TestAgainstKeyword, "");
    EXPECT_EQ(s.ProxyDownload, "49.10.28.66:8604");
}

TEST_F(SettingsFile, DamagedFilesLoadWithoutCrashing) {
    std::string huge(70 * 1024, 'j');
    // Lines before any section, a key under another section, mixed LF and CR LF line ends, and one
    // value 70 KiB long.
    Write("garbage line without equals\n"
          "[Other]\r\nTimeout=77\r\n"
          "[Settings]\n"
          "MaxThread=abc\r\n"
          "Timeout=12junk\n"
          "no equals here\r\n"
          "RetryTimes=-1\n"
          "SwitchInterval=99999999999999\r\n"
          "ProxyJudge=http://" + huge + "\n"
          "=value without key\r\n"
          "TestSSL = 1 \r\n");
    CSettings s = LoadSettings(path_, 110, "/p");
    EXPECT_EQ(s.MaxThread, 0);  // not a number
    // Only the leading digits of "12junk" count.
    EXPECT_EQ(s.Timeout, 12);
    EXPECT_EQ(s.RetryTimes, -1);
    EXPECT_EQ(s.TestSSL, 1);
    EXPECT_EQ(s.ProxyJudge.size(), 7 + huge.size());
    EXPECT_EQ(s.TestDelay, 1);  // missing keys keep their defaults

    // The section is missing altogether: only defaults.
    Write("[Elsewhere]\r\nMaxThread=3\r\n");
    EXPECT_EQ(LoadSettings(path_, 110, "/p").MaxThread, 20);

    // Binary content.
    std::string binary;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>(rng() & 0xFF);
    Write(binary);
    EXPECT_EQ(LoadSettings(path_, 110, "/p").Timeout, 5);
}

TEST_F(SettingsFile, SavingKeepsForeignKeysAndTheirPlaces) {
    // An LF-only file with a comment line before the section, a key the program does not know, and
    // a second section.
    Write("; kept comment\n[Settings]\nTimeout=3\nUnknownKey=x\n\n[Other]\nA=1\n");
    CSettings s = LoadSettings(path_, 110, "/p");
    s.Timeout = 4;
    ASSERT_TRUE(SaveSettings(s, path_));
    std::string text = Read();
    // Timeout changes where it stood and UnknownKey stays after it. The keys not yet in the file
    // follow, starting with MaxThread.
    EXPECT_EQ(text.rfind("; kept comment\r\n[Settings]\r\nTimeout=4\r\nUnknownKey=x\r\nMaxThread=20\r\n", 0), 0u)
        << text.substr(0, 120);
    EXPECT_NE(text.find("\r\n[Other]\r\nA=1\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);  // only CR LF line ends
}

TEST_F(SettingsFile, UnwritableDataFolderLeavesTheDefaultsInForce) {
    if (geteuid() == 0) {
        // Root ignores permission bits; a path below a regular file cannot be created by anyone.
        Write("not a folder");
        std::string below = path_ + "/VNT/VNT_Setting.ini";
        EXPECT_FALSE(SaveSettings(DefaultSettings(110, "/p"), below));
        EXPECT_EQ(LoadSettings(below, 110, "/p").Timeout, 5);
        return;
    }
    // 0500 leaves the folder readable but not writable, so the save cannot create its file. EXPECT
    // does not return, so the later chmod always runs and lets the TempDir delete the folder.
    chmod(folder_.c_str(), 0500);
    EXPECT_FALSE(SaveSettings(DefaultSettings(110, "/p"), path_));
    EXPECT_EQ(LoadSettings(path_, 110, "/p").Timeout, 5);
    chmod(folder_.c_str(), 0700);
}

TEST_F(SettingsFile, AnInterruptedSaveLeavesTheOldOrTheNewFile) {
    // A child saves the new and the old settings in turn without end and is killed at a random
    // moment. Every load afterwards must give one whole file, never a mix and never the defaults.
    CSettings oldSettings = DefaultSettings(110, "/p");
    oldSettings.Timeout = 11;
    ASSERT_TRUE(SaveSettings(oldSettings, path_));
    const std::string oldText = Read();
    CSettings newSettings = oldSettings;
    newSettings.Timeout = 22;
    // The 200000-character value makes the new file far larger than the old one.
    newSettings.ProxyJudge = "http://" + std::string(200000, 'n') + "/azenv.php";
    CIni probe(path_.c_str());

    std::mt19937 rng(42);
    int sawOld = 0;
    int sawNew = 0;
    for (int round = 0; round < 40; ++round) {
        // The child never leaves its loop, and only SIGKILL ends it, so it never reaches the
        // test's later code.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                SaveSettings(newSettings, path_);
                SaveSettings(oldSettings, path_);
            }
        }
        // The seeded generator gives kill times from 0.5 to about 20.5 ms, the same on every run.
        usleep(500 + rng() % 20000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        int timeout = LoadSettings(path_, 110, "/p").Timeout;
        ASSERT_TRUE(timeout == 11 || timeout == 22) << "round " << round;
        // A start clears away what the killed save left behind.
        EXPECT_EQ(Leftovers(folder_), 0) << "round " << round;
        std::string text = Read();
        if (timeout == 11) {
            ++sawOld;
            // The old file must match byte for byte. The new one is checked through its long
            // value, read by an instance opened before the rounds.
            EXPECT_EQ(text, oldText);
        } else {
            ++sawNew;
            EXPECT_EQ(probe.ReadString("Settings", "ProxyJudge", nullptr), newSettings.ProxyJudge);
        }
    }
    EXPECT_EQ(sawOld + sawNew, 40);
}

// Only leftovers of our own saves go: regular files of this user named as
// the save names its temporary files.  Links and other names stay.
TEST_F(SettingsFile, StartRemovesOnlyOurOwnLeftovers) {
    // The victim lies in another folder, reachable only through a symlink named like a leftover,
    // and it must still hold "precious" afterwards. Only the two names ending in six letters or
    // digits go. A three-letter or seven-character ending, another prefix, a '-' or '_', the link
    // and the folder all stay.
    TempDir elsewhere("vantor-victim");
    const std::string victim = elsewhere.File("precious");
    WriteWholeFile(victim, "precious");
    for (const char* name : {"VNT_Setting.ini.Ab12Cd", "VNT_Setting.ini.000000"}) WriteWholeFile(dir_.File(name), "x");
    for (const char* name : {"VNT_Setting.ini.bak", "VNT_Setting.ini.Ab12Cde", "other.ini.Ab12Cd", "VNT_Setting.ini.a-b_cd"})
        WriteWholeFile(dir_.File(name), "x");
    ASSERT_EQ(symlink(victim.c_str(), dir_.File("VNT_Setting.ini.LinkXX").c_str()), 0);
    ASSERT_EQ(mkdir(dir_.File("VNT_Setting.ini.FoldXX").c_str(), 0700), 0);
    Write("[Settings]\r\nTimeout=7\r\n");

    EXPECT_EQ(LoadSettings(path_, 110, "/p").Timeout, 7);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"VNT_Setting.ini", "VNT_Setting.ini.bak", "VNT_Setting.ini.Ab12Cde",
                                           "other.ini.Ab12Cd", "VNT_Setting.ini.a-b_cd", "VNT_Setting.ini.LinkXX",
                                           "VNT_Setting.ini.FoldXX"}));
    EXPECT_EQ(ReadWholeFile(victim), "precious");
}

// A value with a line break would write a new key or section into the file
// and lose the keys after it at the next load: the INI layer refuses it, and
// the key keeps what it held.
TEST_F(SettingsFile, LineBreaksNeverReachTheFile) {
    CSettings s = DefaultSettings(110, "/p");
    s.Timeout = 9;
    ASSERT_TRUE(SaveSettings(s, path_));
    const std::string before = Read();
    CIni ini(path_.c_str());
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Settings", "ProxyJudge", "http://a/\r\n[Settings]\r\nTimeout=1"},
        {"Settings", "ProxyJudge", "line\nbreak"},
        {"Settings", "ProxyJudge", "carriage\rreturn"},
        {"Settings", "Pro\nxy", "v"},
        {"Sett\rings", "ProxyJudge", "v"},
    };
    for (const Case& c : cases) {
        // Each write with CR or LF in its section, key or value returns 0 and leaves the file
        // exactly as it was.
        EXPECT_EQ(ini.WriteString(c.section, c.key, c.value), 0) << c.value;
        EXPECT_EQ(Read(), before);
    }

    CSettings hostile = s;
    hostile.ServiceEmail = "me@example.org\r\n[Settings]\r\nTimeout=1";
    hostile.RetryTimes = 3;
    hostile.IpEchoUrl = "http://echo.test/";
    // The save reports failure because one value was refused, yet the other changed keys,
    // RetryTimes and IpEchoUrl, still reach the file.
    EXPECT_FALSE(SaveSettings(hostile, path_));
    const CSettings back = LoadSettings(path_, 110, "/p");
    // ServiceEmail keeps its earlier empty value, and the injected Timeout=1 never takes effect.
    EXPECT_EQ(back.ServiceEmail, "");
    EXPECT_EQ(back.Timeout, 9);
    EXPECT_EQ(back.RetryTimes, 3);
    EXPECT_EQ(back.IpEchoUrl, "http://echo.test/");
    // Searching from 1 skips the header at the start of the file, so any second [Settings] header
    // would be found.
    EXPECT_EQ(Read().find("\r\n[Settings]", 1), std::string::npos);
}

// Start reads the settings file once, however many keys and however long
// the values: counted as the file's opens while the settings load.
TEST_F(SettingsFile, LoadReadsTheFileOnce) {
    CSettings s = DefaultSettings(110, "/p");
    // A 1 MiB value, so a load that reopened the file per key or per part of a value would show
    // more than one open.
    s.ProxyJudge = "http://" + std::string(1 << 20, 'j') + "/azenv.php";
    s.Timeout = 17;
    ASSERT_TRUE(SaveSettings(s, path_));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch starts after the save, so only the load's opens are counted.
    ASSERT_GE(inotify_add_watch(watch, path_.c_str(), IN_OPEN), 0);
    const CSettings back = LoadSettings(path_, 110, "/p");
    EXPECT_EQ(back.ProxyJudge, s.ProxyJudge);
    EXPECT_EQ(back.Timeout, 17);
    int opens = 0;
    // Events are read until the non-blocking descriptor has none left. Each event is a fixed
    // header plus len bytes of name, and that sum is the step to the next one.
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* p = events; p < events + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opens;
    close(watch);
    EXPECT_EQ(opens, 1);
}
