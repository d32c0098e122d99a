#include "settings/Settings.h"

#include <cstdlib>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "settings/Ini.h"

namespace {

constexpr const char* kSection = "Settings";

struct IntKey {
    const char* name;
    int CSettings::*field;
};

// Every integer key, in the order in which it is read and written.
constexpr IntKey kIntKeys[] = {
    {"MaxThread", &CSettings::MaxThread},         {"Timeout", &CSettings::Timeout},
    {"SwitchInterval", &CSettings::SwitchInterval}, {"SimulateBrowser", &CSettings::SimulateBrowser},
    {"StrictTest", &CSettings::StrictTest},       {"TestDelay", &CSettings::TestDelay},
    {"TestAnon", &CSettings::TestAnon},           {"TestCountry", &CSettings::TestCountry},
    {"TestSSL", &CSettings::TestSSL},             {"TestEmail", &CSettings::TestEmail},
    {"SaveLevel1", &CSettings::SaveLevel1},       {"SaveLevel2", &CSettings::SaveLevel2},
    {"SaveLevel3", &CSettings::SaveLevel3},       {"SaveSSL", &CSettings::SaveSSL},
    {"SaveUnchecked", &CSettings::SaveUnchecked}, {"SaveTimeout", &CSettings::SaveTimeout},
    {"SaveCountry", &CSettings::SaveCountry},     {"SaveNoTitle", &CSettings::SaveNoTitle},
    {"SaveDelay", &CSettings::SaveDelay},         {"CheckSystem", &CSettings::CheckSystem},
    {"ChangeIEProxy", &CSettings::ChangeIEProxy}, {"ChangeFFProxy", &CSettings::ChangeFFProxy},
    {"FirstRun", &CSettings::FirstRun},           {"AutoSort", &CSettings::AutoSort},
    {"AutoEmpty", &CSettings::AutoEmpty},         {"AskAutoEmpty", &CSettings::AskAutoEmpty},
    {"RetryTimes", &CSettings::RetryTimes},       {"ProxyOption", &CSettings::ProxyOption},
    {"DownloadType", &CSettings::DownloadType},   {"TestAgainst", &CSettings::TestAgainst},
    {"TestDistance", &CSettings::TestDistance},   {"CloseTime", &CSettings::CloseTime},
};

struct TextKey {
    const char* name;
    std::string CSettings::*field;
};

// The string keys of the original file, in order.
constexpr TextKey kTextKeys[] = {
    {"ProxyJudge", &CSettings::ProxyJudge},         {"SaveFilePath", &CSettings::SaveFilePath},
    {"ServiceEmail", &CSettings::ServiceEmail},     {"ProxyDownload", &CSettings::ProxyDownload},
    {"TestAgainstUrl", &CSettings::TestAgainstUrl}, {"TestAgainstKeyword", &CSettings::TestAgainstKeyword},
};

// Keys this port adds; they follow ConntryFilters so that files written by
// older versions keep their layout and only gain lines at the end.
constexpr TextKey kAddedKeys[] = {
    {"VendorSite", &CSettings::VendorSite},
    {"IpEchoUrl", &CSettings::IpEchoUrl},
    {"TestSSLUrl", &CSettings::TestSSLUrl},
    {"TestSSLKeyword", &CSettings::TestSSLKeyword},
    {"TestEmailHost", &CSettings::TestEmailHost},
    {"ClientId", &CSettings::ClientId},
    {"CountryDataUrl", &CSettings::CountryDataUrl},
};

// Integer keys this port adds, after its text keys.
constexpr IntKey kAddedIntKeys[] = {
    {"WatchInterval", &CSettings::WatchInterval},
    {"WatchFailures", &CSettings::WatchFailures},
    {"SwitchTransparent", &CSettings::SwitchTransparent},
};

// The i-th comma-separated field of text; empty past the last one.
std::string_view Field(std::string_view text, size_t i) {
    size_t start = 0;
    for (size_t n = 0; n < i; ++n) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
    size_t end = text.find(',', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::vector<int> ParseCountryFilters(std::string_view text) {
    std::vector<int> flags(kCountryIdCount + 1, 0);
    for (size_t i = 0; i < flags.size(); ++i) {
        std::string field(Field(text, i));
        flags[i] = std::atoi(field.c_str());
    }
    return flags;
}

std::string FormatCountryFilters(const std::vector<int>& flags) {
    std::string text;
    for (int flag : flags) {
        text += std::to_string(flag);
        text += ',';
    }
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace

CSettings DefaultSettings(int osVersionCode, const std::string& programFolder) {
    CSettings s;
    s.MaxThread = osVersionCode >= 107 ? 20 : 8;
    s.ProxyJudge = "http://azenv.net/azenv.php";
    // Installed for the whole system the program folder is read-only; the
    // export then goes to the user's documents.
    s.SaveFilePath = (FolderTakesNewFiles(programFolder) ? programFolder : DocumentsFolder()) + "/proxy.txt";
    s.ServiceEmail = "";
    s.ProxyDownload = "49.10.28.66:8604";
    // The speed page when no list service publishes one: Apple's captive
    // portal check, which is kept on plain http on purpose and answers every
    // client with one tiny page whose title is "Success".
    s.TestAgainstUrl = "http://captive.apple.com/hotspot-detect.html";
    s.TestAgainstKeyword = "Success";
    // No list service: nothing is asked of a vendor web site until the user
    // names one.
    s.VendorSite = "";
    s.IpEchoUrl = "http://api.ipify.org/";
    // The publisher's own download address of the shipped edition's file,
    // which serves the newest edition on the npm registry.
    s.CountryDataUrl = kDefaultCountryDataUrl;
    s.TestSSLUrl = "https://www.wikipedia.org/";
    s.TestSSLKeyword = "Wikipedia";
    s.TestEmailHost = "smtp.gmail.com";
    s.ConntryFilters.assign(kCountryIdCount + 1, 1);
    return s;
}

CSettings LoadSettings(const std::string& iniPath, int osVersionCode, const std::string& programFolder) {
    const CSettings defaults = DefaultSettings(osVersionCode, programFolder);
    CSettings s = defaults;
    // Saves killed part-way leave their temporary files beside the settings.
    RemoveLeftoverTemporaries(iniPath);
    CIni ini(iniPath.c_str());
    // One read of the file answers every key.
    ini.Hold();
    for (const IntKey& key : kIntKeys) s.*key.field = ini.ReadInt(kSection, key.name, defaults.*key.field);
    for (const TextKey& key : kTextKeys)
        s.*key.field = ini.ReadString(kSection, key.name, (defaults.*key.field).c_str());
    const std::string allShown = FormatCountryFilters(defaults.ConntryFilters);
    s.ConntryFilters = ParseCountryFilters(ini.ReadString(kSection, "ConntryFilters", allShown.c_str()));
    for (const TextKey& key : kAddedKeys)
        s.*key.field = ini.ReadString(kSection, key.name, (defaults.*key.field).c_str());
    for (const IntKey& key : kAddedIntKeys) s.*key.field = ini.ReadInt(kSection, key.name, defaults.*key.field);
    s.google = 0;
    s.gateway = 0;
    return s;
}

bool SaveSettings(const CSettings& s, const std::string& iniPath) {
    CIni ini(iniPath.c_str());
    ini.Hold();
    // A value that the file cannot hold (a line break) is refused and keeps
    // its old value in the file; every other key is still saved.
    bool ok = true;
    for (const IntKey& key : kIntKeys) ok = ini.WriteInt(kSection, key.name, s.*key.field) && ok;
    for (const TextKey& key : kTextKeys) ok = ini.WriteString(kSection, key.name, (s.*key.field).c_str()) && ok;
    ok = ini.WriteString(kSection, "ConntryFilters", FormatCountryFilters(s.ConntryFilters).c_str()) && ok;
    for (const TextKey& key : kAddedKeys) ok = ini.WriteString(kSection, key.name, (s.*key.field).c_str()) && ok;
    for (const IntKey& key : kAddedIntKeys) ok = ini.WriteInt(kSection, key.name, s.*key.field) && ok;
    return ini.Commit() && ok;
}
