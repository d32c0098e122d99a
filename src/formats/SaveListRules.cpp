/*
 * Turns the stored export settings into the options the export dialog opens with and back, and
 * carries out Browse, Save and Copy: path checks that keep the result file out of the program's
 * folder, an atomic write, and the clipboard text of chosen rows. A refusal is one of the message
 * texts; an empty string means success.
 */
#include "formats/SaveListRules.h"

#include "model/ProxyRecord.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "settings/Settings.h"

ExportOptions OpeningExportOptions(const CSettings& s, const std::vector<CProxyRecord*>& exportList) {
    ExportOptions o;
    o.level1 = s.SaveLevel1 != 0;
    o.level2 = s.SaveLevel2 != 0;
    o.level3 = s.SaveLevel3 != 0;
    o.https = s.SaveSSL != 0;
    o.unchecked = s.SaveUnchecked != 0;
    o.timeout = s.SaveTimeout != 0;
    o.speed = s.SaveDelay != 0;
    o.noTitle = s.SaveNoTitle != 0;
    // Only the front record is looked at; an empty list keeps the stored "unchecked" value.
    if (!exportList.empty() && exportList.front()->status == kStatusUnknown) o.unchecked = true;
    if (s.TestDelay == 0) o.speed = false;
    if (s.TestSSL == 0) o.https = false;
    if (s.google == 0) o.google = false;
    if (s.TestAnon == 0) o.level1 = o.level2 = o.level3 = true;
    // Exports of this program carry no country code.
    o.country = false;
    return o;
}

void StoreExportOptions(CSettings& s, const ExportOptions& o, const std::string& path) {
    s.SaveLevel1 = o.level1;
    s.SaveLevel2 = o.level2;
    s.SaveLevel3 = o.level3;
    s.SaveSSL = o.https;
    s.SaveUnchecked = o.unchecked;
    s.SaveTimeout = o.timeout;
    s.SaveCountry = o.country;
    s.SaveDelay = o.speed;
    s.SaveNoTitle = o.noTitle;
    s.SaveFilePath = path;
}

ExportTitle ExportTitleFrom(const CSettings& s, const std::string& lastTestTime) {
    return ExportTitle{lastTestTime, s.ProxyJudge, s.Timeout, s.MaxThread};
}

std::string ExportPathInFolder(std::string folder) {
    // An empty folder also holds no '/', so it is refused here before back() would be called on
    // it.
    if (folder.find('/') == std::string::npos || PathIsWithin(folder, ProgramFolder())) return {};
    // Example: "/home/u/out" becomes "/home/u/out/proxy.txt"; "/home/u/out/" gets no second slash.
    if (folder.back() != '/') folder += '/';
    return folder + "proxy.txt";
}

std::string WriteExportFile(const std::string& path, std::string_view text) {
    if (text.empty() || path.empty()) return kExportEmptyText;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || PathIsWithin(path, ProgramFolder())) return kExportNoFolder;
    // A slash at position 0 names a file directly in the root, which needs no folder to be made.
    if (slash > 0) CreateFolderPath(path.substr(0, slash));
    if (!ReplaceFileAtomically(path, text)) return kExportCannotCreate;
    return {};
}

std::string ClipboardText(const std::vector<CProxyRecord*>& view, const std::vector<int>& rows) {
    std::string text;
    text.reserve(rows.size() * 24);
    for (int row : rows) {
        // Rows outside the view are skipped without leaving an empty line, since the separator is
        // added only before a later address.
        if (row < 0 || static_cast<size_t>(row) >= view.size()) continue;
        if (!text.empty()) text += "\r\n";
        text += view[static_cast<size_t>(row)]->AddressText();
    }
    return text;
}

std::string CopyLogLine(int count) { return "Copy " + std::to_string(count) + " proxies into the clipboard.\r\n"; }
