#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "platform/AtomicFile.h"
#include "settings/Ini.h"
#include "settings/Settings.h"
#include "support/TempDir.h"

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void Write(const std::string& text) { ASSERT_TRUE(ReplaceFileAtomically(path_, text)); }
    std::string Read() { return ReadWholeFile(path_); }

    TempDir dir_{"vantor-settings"};
    const std::string folder_ = dir_.Path();
    const std::string path_ = dir_.File("VNT_Setting.ini");
};

std::vector<std::string> KeysInOrder(const std::string& text) {
    std::vector<std::string> keys;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end - start);
        size_t eq = line.find('=');
        if (eq != std::string::npos) keys.push_back(line.substr(0, eq));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return keys;
}

}  // namespace

TEST_F(SettingsFile, FreshMachineGetsTheDefaultsAndTheFirstSaveWritesEveryKeyInOrder) {
    CSettings s = LoadSettings(path_, 110, "/opt/vantor");
    EXPECT_EQ(s.MaxThread, 20);
    EXPECT_EQ(s.Timeout, 5);
    EXPECT_EQ(s.SwitchInterval, 0);
    EXPECT_EQ(s.TestDelay, 1);
    EXPECT_EQ(s.TestAnon, 1);
    EXPECT_EQ(s.TestCountry, 1);
    EXPECT_EQ(s.TestSSL, 0);
    EXPECT_EQ(s.SaveLevel1 + s.SaveLevel2 + s.SaveLevel3, 3);
    EXPECT_EQ(s.ChangeIEProxy, 1);
    EXPECT_EQ(s.ChangeFFProxy, 1);
    EXPECT_EQ(s.AutoSort, 1);
    EXPECT_EQ(s.AskAutoEmpty, 1);
    EXPECT_EQ(s.RetryTimes, 1);
    EXPECT_EQ(s.DownloadType, 1);
    EXPECT_EQ(s.ProxyDownload, "49.10.28.66:8604");
    EXPECT_EQ(s.SaveFilePath, "/opt/vantor/proxy.txt");
    EXPECT_EQ(s.ServiceEmail, "");
    EXPECT_EQ(s.ClientId, "");  // made at the first list download
    EXPECT_EQ(s.ProxyJudge.rfind("http://", 0), 0u);
    EXPECT_NE(s.ProxyJudge.find("/azenv.php"), std::string::npos);
    EXPECT_EQ(s.TestAgainstUrl.rfind("http://", 0), 0u);
    EXPECT_FALSE(s.TestAgainstKeyword.empty());
    ASSERT_EQ(s.ConntryFilters.size(), 257u);
    for (int flag : s.ConntryFilters) EXPECT_EQ(flag, 1);
    EXPECT_EQ(s.google, 0);
    EXPECT_EQ(s.gateway, 0);

    ASSERT_TRUE(SaveSettings(s, path_));
    const std::vector<std::string> expected = {
        "MaxThread", "Timeout", "SwitchInterval", "SimulateBrowser", "StrictTest", "TestDelay", "TestAnon",
        "TestCountry", "TestSSL", "TestEmail", "SaveLevel1", "SaveLevel2", "SaveLevel3", "SaveSSL",
        "SaveUnchecked", "SaveTimeout", "SaveCountry", "SaveNoTitle", "SaveDelay", "CheckSystem",
        "ChangeIEProxy", "ChangeFFProxy", "FirstRun", "AutoSort", "AutoEmpty", "AskAutoEmpty", "RetryTimes",
        "ProxyOption", "DownloadType", "TestAgainst", "TestDistance", "CloseTime", "ProxyJudge",
        "SaveFilePath", "ServiceEmail", "ProxyDownload", "TestAgainstUrl", "TestAgainstKeyword",
        "ConntryFilters", "VendorSite", "IpEchoUrl", "ClientId"};
    const std::string text = Read();
    EXPECT_EQ(text.rfind("[Settings]\r\n", 0), 0u);
    EXPECT_EQ(KeysInOrder(text), expected);
}

TEST_F(SettingsFile, MaxThreadDefaultFollowsTheOsVersionCode) {
    EXPECT_EQ(LoadSettings(path_, 104, "/p").MaxThread, 8);   // XP
    EXPECT_EQ(LoadSettings(path_, 106, "/p").MaxThread, 8);
    EXPECT_EQ(LoadSettings(path_, 107, "/p").MaxThread, 20);
    EXPECT_EQ(LoadSettings(path_, 108, "/p").MaxThread, 20);  // Windows 7
    Write("[Settings]\r\nMaxThread=55\r\n");
    EXPECT_EQ(LoadSettings(path_, 104, "/p").MaxThread, 55);
}

TEST_F(SettingsFile, RoundTripKeepsEveryValue) {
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
    EXPECT_EQ(back.SaveFilePath, "/p/proxy.txt");
    EXPECT_EQ(back.ServiceEmail, s.ServiceEmail);
    EXPECT_EQ(back.TestAgainstKeyword, "Key word");
    EXPECT_EQ(back.VendorSite, "127.0.0.9:8080");
    EXPECT_EQ(back.ConntryFilters, s.ConntryFilters);
}

TEST_F(SettingsFile, CountryFilterEdgeCases) {
    struct Case {
        const char* stored;
        std::vector<int> head;  // expected first entries; the rest must be 0
    };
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
    for (int i = 0; i < 300; ++i) many += "1,";
    Write("[Settings]\r\nConntryFilters=" + many + "\r\n");
    EXPECT_EQ(LoadSettings(path_, 110, "/p").ConntryFilters, std::vector<int>(257, 1));

    // 257 flags are written as 513 characters without a trailing comma.
    CSettings s = DefaultSettings(110, "/p");
    ASSERT_TRUE(SaveSettings(s, path_));
    CIni ini(path_.c_str());
    std::string value = ini.ReadString("Settings", "ConntryFilters", nullptr);
    EXPECT_EQ(value.size(), 513u);
    EXPECT_NE(value.back(), ',');

    s.ConntryFilters.clear();
    ASSERT_TRUE(SaveSettings(s, path_));
    EXPECT_EQ(ini.ReadString("Settings", "ConntryFilters", "default"), "");
}

TEST_F(SettingsFile, PresentButEmptyStringIsNotTheDefault) {
    Write("[Settings]\r\nProxyJudge=\r\nTestAgainstKeyword=  \r\n");
    CSettings s = LoadSettings(path_, 110, "/p");
    EXPECT_EQ(s.ProxyJudge, "");
    EXPECT_EQ(s.TestAgainstKeyword, "");
    EXPECT_EQ(s.ProxyDownload, "49.10.28.66:8604");
}

TEST_F(SettingsFile, DamagedFilesLoadWithoutCrashing) {
    std::string huge(70 * 1024, 'j');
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
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>(rng() & 0xFF);
    Write(binary);
    EXPECT_EQ(LoadSettings(path_, 110, "/p").Timeout, 5);
}

TEST_F(SettingsFile, SavingKeepsForeignKeysAndTheirPlaces) {
    Write("; kept comment\n[Settings]\nTimeout=3\nUnknownKey=x\n\n[Other]\nA=1\n");
    CSettings s = LoadSettings(path_, 110, "/p");
    s.Timeout = 4;
    ASSERT_TRUE(SaveSettings(s, path_));
    std::string text = Read();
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
    chmod(folder_.c_str(), 0500);
    EXPECT_FALSE(SaveSettings(DefaultSettings(110, "/p"), path_));
    EXPECT_EQ(LoadSettings(path_, 110, "/p").Timeout, 5);
    chmod(folder_.c_str(), 0700);
}

TEST_F(SettingsFile, AnInterruptedSaveLeavesTheOldOrTheNewFile) {
    CSettings oldSettings = DefaultSettings(110, "/p");
    oldSettings.Timeout = 11;
    ASSERT_TRUE(SaveSettings(oldSettings, path_));
    const std::string oldText = Read();
    CSettings newSettings = oldSettings;
    newSettings.Timeout = 22;
    newSettings.ProxyJudge = "http://" + std::string(200000, 'n') + "/azenv.php";
    CIni probe(path_.c_str());

    std::mt19937 rng(42);
    int sawOld = 0;
    int sawNew = 0;
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                SaveSettings(newSettings, path_);
                SaveSettings(oldSettings, path_);
            }
        }
        usleep(500 + rng() % 20000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        int timeout = LoadSettings(path_, 110, "/p").Timeout;
        ASSERT_TRUE(timeout == 11 || timeout == 22) << "round " << round;
        std::string text = Read();
        if (timeout == 11) {
            ++sawOld;
            EXPECT_EQ(text, oldText);
        } else {
            ++sawNew;
            EXPECT_EQ(probe.ReadString("Settings", "ProxyJudge", nullptr), newSettings.ProxyJudge);
        }
    }
    EXPECT_EQ(sawOld + sawNew, 40);
}
