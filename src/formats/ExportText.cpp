/*
 * Builds the text of the proxy export. BuildExportCategories walks the records once and appends
 * each record's line to every category it belongs to, keeping a count per category.
 * BuildExportText then writes an optional title block and the chosen sections in enum order.
 * AppendExportLine formats each line in a fixed stack buffer, with each field bounded so the line
 * cannot pass its size.
 */
#include "formats/ExportText.h"

#include <charconv>
#include <cstring>

#include "model/ProxyList.h"

namespace {

void AppendText(std::string& out, const char* text) { out.append(text, std::strlen(text)); }

struct SectionFormat {
    const char* header;  // up to the count
    bool blankAfter;     // the sections before Timeout end with one more CR LF
};

// Indexed by ExportCategory, so the rows must stay in the enum's order.
constexpr SectionFormat kSections[kExportCategoryCount] = {
    {"[High Anonymous / Level1 Proxies (", true},
    {"[Anonymous / Level2 Proxies (", true},
    {"[Transparent / Level3 Proxies (", true},
    {"[Google Proxies (", true},
    {"[Https Proxies (", true},
    {"[Unchecked Proxies (", true},
    {"[Timeout Proxies (", false},
    {"[Unclassified Proxies (", false},
};

// With noTitle only the lines are written, with no header and no blank line. Otherwise a count of
// 3 gives "[Anonymous / Level2 Proxies (3)]\r\n", then the lines, then one more CR LF for the
// first six sections.
void AppendSection(std::string& out, ExportCategory category, const ExportCategories& categories, bool noTitle) {
    const std::string& lines = categories.text[category];
    if (noTitle) {
        out += lines;
        return;
    }
    AppendText(out, kSections[category].header);
    out += std::to_string(categories.count[category]);
    AppendText(out, ")]\r\n");
    out += lines;
    if (kSections[category].blankAfter) AppendText(out, "\r\n");
}

}  // namespace

void AppendExportLine(std::string& out, const CProxyRecord& record, bool country, bool speed) {
    // Address, "#CC", "#12345.6S" and CR LF fit in 64 bytes whatever the fields hold.
    char line[64];
    char* p = line;
    // Bounded by the field size less one, so an unterminated field still stops inside its array.
    const size_t ipLength = strnlen(record.ip, sizeof record.ip - 1);
    std::memcpy(p, record.ip, ipLength);
    p += ipLength;
    *p++ = ':';
    const size_t portLength = strnlen(record.port, sizeof record.port - 1);
    std::memcpy(p, record.port, portLength);
    p += portLength;
    if (country) {
        *p++ = '#';
        const std::string code = record.CountryCodeText();
        // The code is cut at 8 bytes so that the line keeps within the buffer.
        const size_t n = code.size() < 8 ? code.size() : 8;
        std::memcpy(p, code.data(), n);
        p += n;
    }
    const int latency = record.latency;  // one read: a worker may be writing it
    // A latency of zero or below writes no speed. to_chars stops 3 bytes short of the end to leave
    // room for 'S' and CR LF; 1234 ms gives "#1.2S".
    if (speed && latency >= 1) {
        *p++ = '#';
        // Shortest exact rounding to one decimal, as printf's "%.1f" does.
        p = std::to_chars(p, line + sizeof line - 3, latency / 1000.0, std::chars_format::fixed, 1).ptr;
        *p++ = 'S';
    }
    *p++ = '\r';
    *p++ = '\n';
    out.append(line, static_cast<size_t>(p - line));
}

ExportCategories BuildExportCategories(const std::vector<CProxyRecord*>& records, bool country, bool speed,
                                       bool testAnon) {
    ExportCategories c;
    std::string line;
    line.reserve(64);
    for (size_t i = 0; i < records.size(); ++i) {
        PrefetchAhead(records, i);
        const CProxyRecord& r = *records[i];
        // Each field is read once: during a run a worker may change it, and
        // the record then goes by its old or its new results, never a mix
        // within one field.
        const int anonymity = r.anonymity;
        const int status = r.status;
        const int latency = r.latency;
        // A record can sit in a level, Google and Https at once. Unclassified takes records that
        // were tested, did not time out and have a positive latency.
        bool in[kExportCategoryCount] = {
            anonymity == 1,
            anonymity == 2,
            anonymity == 3,
            r.google == 1,
            r.https == 1,
            status == kStatusUnknown,
            status == kStatusBad,
            status != kStatusUnknown && status != kStatusBad && !testAnon && latency > 0,
        };
        bool any = false;
        for (bool b : in) any |= b;
        if (!any) continue;
        line.clear();
        // The line is formatted once and copied into each category it belongs to.
        AppendExportLine(line, r, country, speed);
        for (int k = 0; k < kExportCategoryCount; ++k) {
            if (!in[k]) continue;
            c.text[k] += line;
            ++c.count[k];
        }
    }
    return c;
}

ExportText BuildExportText(const ExportCategories& categories, const ExportOptions& options,
                           const ExportTitle& title, bool testAnon) {
    const bool chosen[kExportCategoryCount] = {
        options.level1,
        options.level2,
        options.level3,
        options.google,
        options.https,
        options.unchecked,
        options.timeout,
        !testAnon && options.level1 && options.level2 && options.level3,
    };
    // A reservation estimate: 256 bytes for the fixed title text, 64 per chosen section for its
    // header; a longer result only reallocates.
    size_t size = 256 + title.lastTestTime.size() + title.judge.size();
    for (int k = 0; k < kExportCategoryCount; ++k) {
        if (chosen[k]) size += categories.text[k].size() + 64;
    }
    ExportText result;
    std::string& out = result.text;
    out.reserve(size);
    // With timeout 5 and 10 threads the third line reads "Timeout: 5S, Threads: 10".
    if (!options.noTitle) {
        AppendText(out, "Checked by Vantor\r\n");
        out += title.lastTestTime;
        AppendText(out, "\r\nProxyjudge: ");
        out += title.judge;
        AppendText(out, "\r\nTimeout: ");
        out += std::to_string(title.timeout);
        AppendText(out, "S, Threads: ");
        out += std::to_string(title.threads);
        AppendText(out, "\r\n\r\n");
    }
    for (int k = 0; k < kExportCategoryCount; ++k) {
        if (!chosen[k]) continue;
        AppendSection(out, static_cast<ExportCategory>(k), categories, options.noTitle);
        // With 2 records in Level1 that are also in Google, and both sections chosen, total is 4.
        result.total += categories.count[k];
    }
    return result;
}
