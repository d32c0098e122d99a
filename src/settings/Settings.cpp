#include "settings/Settings.h"

CSettings DefaultSettings(int osVersionCode, const std::string& programFolder) {
    CSettings s;
    s.MaxThread = osVersionCode >= 107 ? 20 : 8;
    s.SaveFilePath = programFolder + "/proxy.txt";
    s.ConntryFilters.assign(kCountryIdCount + 1, 1);
    return s;
}

CSettings LoadSettings(const std::string&, int osVersionCode, const std::string& programFolder) {
    return DefaultSettings(osVersionCode, programFolder);
}

bool SaveSettings(const CSettings&, const std::string&) { return false; }
