#pragma once

#include <array>
#include <string>
#include <vector>

class CProxyRecord;

// The categories of the export, in the order their sections are written.
enum ExportCategory : int {
    kExportLevel1,
    kExportLevel2,
    kExportLevel3,
    kExportGoogle,
    kExportHttps,
    kExportUnchecked,
    kExportTimeout,
    kExportUnclassified,
    kExportCategoryCount
};

// The check boxes of the export dialog.
struct ExportOptions {
    bool level1 = false;
    bool level2 = false;
    bool level3 = false;
    bool https = false;
    bool unchecked = false;
    bool timeout = false;
    bool country = false;  // "#" and the country code after each address
    bool speed = false;    // "#%.1fS" after each measured address
    bool noTitle = false;  // no title block, no section headers
    bool google = false;
};

// What the title block reports about the last test.
struct ExportTitle {
    std::string lastTestTime;  // as the list file stores it
    std::string judge;         // ProxyJudge
    int timeout = 0;           // Timeout, seconds
    int threads = 0;           // MaxThread
};

// Each category's lines and count.  A record may fall into several.
struct ExportCategories {
    std::array<std::string, kExportCategoryCount> text;
    std::array<int, kExportCategoryCount> count{};
};

// One record's line: address, then "#" and the country code with the
// country option, then "#%.1fS" (seconds) with the speed option when the
// latency is 1 ms or more, then CR LF.
void AppendExportLine(std::string& out, const CProxyRecord& record, bool country, bool speed);

// Sorts the records into the categories in one pass, in their order.
// testAnon is the anonymity test item: without it, measured proxies that are
// neither untested nor timed out are Unclassified.
ExportCategories BuildExportCategories(const std::vector<CProxyRecord*>& records, bool country, bool speed,
                                       bool testAnon);

struct ExportText {
    std::string text;
    int total = 0;  // the counts of the sections written; a record counts once per section
};

// The export file: the title block unless "no title", then every chosen
// section in the fixed order; Unclassified only when testAnon is off and all
// three levels are chosen.
ExportText BuildExportText(const ExportCategories& categories, const ExportOptions& options,
                           const ExportTitle& title, bool testAnon);
