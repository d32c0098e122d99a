#pragma once

#include <string>
#include <vector>

#include "settings/TestItems.h"

// The settings record: every value of the INI section "Settings", named by
// its key.  Loaded once at start, saved as a whole.  Worker threads get a
// copy (or a const reference that outlives them), never a global.
struct CSettings {
    int MaxThread = 20;
    int Timeout = 5;
    int SwitchInterval = 0;
    int SimulateBrowser = 0;
    int StrictTest = 0;
    int TestDelay = 1;
    int TestAnon = 1;
    int TestCountry = 1;
    int TestSSL = 0;
    int TestEmail = 0;
    int SaveLevel1 = 1;
    int SaveLevel2 = 1;
    int SaveLevel3 = 1;
    int SaveSSL = 0;
    int SaveUnchecked = 0;
    int SaveTimeout = 0;
    int SaveCountry = 1;
    int SaveNoTitle = 0;
    int SaveDelay = 1;
    int CheckSystem = 0;
    int ChangeIEProxy = 1;
    int ChangeFFProxy = 1;
    int FirstRun = 1;
    int AutoSort = 1;
    int AutoEmpty = 0;
    int AskAutoEmpty = 1;
    int RetryTimes = 1;
    int ProxyOption = 0;
    int DownloadType = 1;
    int TestAgainst = 0;
    int TestDistance = 0;
    int CloseTime = 0;

    std::string ProxyJudge;
    std::string SaveFilePath;
    std::string ServiceEmail;
    std::string ProxyDownload;
    std::string TestAgainstUrl;
    std::string TestAgainstKeyword;
    // Additions of this port: where the vendor pages and the IP-echo service
    // live.  An empty VendorSite means that no list service is configured.
    std::string VendorSite;
    std::string IpEchoUrl;
    // Where "Update country data" downloads a country database (MMDB, plain
    // or gzip-compressed).
    std::string CountryDataUrl;
    // The installation's identifier sent to the list service: random text
    // made at the first download and kept, never derived from the machine.
    std::string ClientId;
    // Additions of this port for the https and e-mail test items: the page
    // fetched through each proxy's tunnel with the word it must hold, and
    // the mail server ("host" for port 25, or "host:port") greeted through it.
    std::string TestSSLUrl;
    std::string TestSSLKeyword;
    std::string TestEmailHost;
    // Additions of this port for switching.  The active proxy is checked
    // every WatchInterval seconds (0: never) and replaced after
    // WatchFailures failed checks in a row; SwitchTransparent 1 lets
    // Transparent proxies, which show the user's address to every site, be
    // switched to.
    int WatchInterval = 30;
    int WatchFailures = 2;
    int SwitchTransparent = 0;

    // One flag per country identifier plus one: 1 shown, 0 hidden.
    std::vector<int> ConntryFilters;

    // Test switches without a key: 0 at every start.
    int google = 0;
    int gateway = 0;

    TestItems Items() const {
        return TestItems{TestDelay != 0, TestAnon != 0, TestSSL != 0, TestEmail != 0, google != 0, gateway != 0};
    }
};

// Number of country identifiers the country database knows.
constexpr int kCountryIdCount = 256;

inline constexpr char kDefaultCountryDataUrl[] =
    "https://cdn.jsdelivr.net/npm/@ip-location-db/geo-whois-asn-country-mmdb/geo-whois-asn-country-ipv4.mmdb";

// The defaults of a fresh machine.  osVersionCode decides MaxThread (20 from
// 107 on, else 8); programFolder gives SaveFilePath, or the documents
// folder when no file can be made in the program folder.
CSettings DefaultSettings(int osVersionCode, const std::string& programFolder);

// Reads "VNT_Setting.ini" at iniPath; a missing file or key gives the default.
CSettings LoadSettings(const std::string& iniPath, int osVersionCode, const std::string& programFolder);

// Writes every key in the fixed order; returns false when the file could not
// be replaced (the old file then stays as it was).
bool SaveSettings(const CSettings& settings, const std::string& iniPath);
