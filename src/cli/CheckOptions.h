#pragma once

#include <optional>
#include <string>
#include <vector>

// What "vantor check" was asked to do.  Unset values come from the
// settings file, as the window uses them.
struct CheckOptions {
    std::vector<std::string> inputs;  // files; "-" is standard input; none means standard input

    std::optional<int> threads;     // MaxThread, as the window allows it
    // Proxies tested at once, past the window's 1,000: replaces --threads.
    std::optional<int> concurrency;
    std::optional<int> timeout;     // Timeout, seconds
    std::optional<int> retries;     // RetryTimes
    std::optional<std::string> judge;  // ProxyJudge, used as given: never replaced by another judge
    std::optional<std::string> kind;   // ImportKind: the kind of a bare address
    // The speed page and its keyword (TestAgainstUrl, TestAgainstKeyword),
    // used as given: never replaced by a list service's page.
    std::optional<std::string> speedUrl;
    std::optional<std::string> speedKeyword;
    std::optional<int> workerGapMs;
    // --items: which tests run (TestDelay, TestAnon, TestSSL, TestEmail, TestCountry).
    std::optional<bool> itemSpeed, itemAnonymity, itemHttps, itemEmail, itemCountry;

    // Export text sections; when any is given, exactly the given ones are written.
    bool sectionsGiven = false;
    bool level1 = false, level2 = false, level3 = false;
    bool https = false, unchecked = false, timeoutSection = false;
    bool speed = false;
    bool noTitle = false;

    bool json = false;
    // Lines of streamed output as results come rather than in input order.
    bool orderFinished = false;
    bool onlyWorking = false;
    bool save = false;

    bool help = false;
    bool version = false;
};

struct ParsedCheckOptions {
    CheckOptions options;
    std::string error;  // a one-line reason when the arguments are unusable
};

// Parses the arguments after "check".
ParsedCheckOptions ParseCheckOptions(const std::vector<std::string>& args);

// "vantor check --help" and "vantor --help".
std::string CheckUsageText();
std::string ProgramUsageText();
std::string VersionText();
