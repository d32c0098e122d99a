#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/ExportText.h"

class CProxyRecord;
struct CSettings;

// The rules of the "Export Lists" dialog, apart from its widgets.

// Refusals of Save and Browse, shown in a message box.
inline constexpr const char* kExportEmptyText = "Please input the proper text for the output settings.";
inline constexpr const char* kExportNoFolder = "Please select the proper folder for the result file.";
inline constexpr const char* kExportCannotCreate = "Please input the proper text for the file path.";
inline constexpr const char* kExportBrowseTitle = "Please select the output folder";

// The options the dialog opens with: the stored ones, "unchecked" on for an
// untested first record, sections of tests that are off left out (the
// levels all on without the anonymity test), "country" always off.
ExportOptions OpeningExportOptions(const CSettings& settings, const std::vector<CProxyRecord*>& exportList);

// Stores the options (not "google", which has no setting) and the path.
void StoreExportOptions(CSettings& settings, const ExportOptions& options, const std::string& path);

// The title block's figures from the list's last test and the settings.
ExportTitle ExportTitleFrom(const CSettings& settings, const std::string& lastTestTime);

// Browse: the path for a chosen folder (folder + "/proxy.txt"), or empty
// when the folder is not a path at all or lies in the program's folder.
std::string ExportPathInFolder(std::string folder);

// Save's checks and the write (never into the program's folder, which the
// package manager owns): an empty text means the file now holds text
// byte for byte, with every missing folder along the path created first;
// otherwise the message to show.  A failed write leaves an existing file as
// it was.
std::string WriteExportFile(const std::string& path, std::string_view text);

// Copy: the addresses of the given rows (ascending) joined by CR LF, none
// after the last.
std::string ClipboardText(const std::vector<CProxyRecord*>& view, const std::vector<int>& rows);
// The log line of a copy of count proxies.
std::string CopyLogLine(int count);
