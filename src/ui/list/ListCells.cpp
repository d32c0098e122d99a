/*
 * Turns a proxy record's numeric codes into the text, tooltip, colour, icon and weight of each
 * list cell, and holds the column headers and base widths. DescribeCell keeps no state and is
 * called again for each role the model asks about. Every cell starts dimmed for Unknown and Bad
 * rows and bold for the active row, and then the column's case fills in the rest.
 */
#include "ui/list/ListCells.h"

#include "model/CountryTable.h"
#include "model/ProxyRecord.h"

namespace {
struct ColumnSpec {
    const char* header;
    int width;
};
// Indexed by column number; "Kind" sits at the last index, which must be kKindColumn because the
// count is kKindColumn + 1. The widths are base pixels that FitColumns enlarges.
constexpr ColumnSpec kColumns[kListColumnCount] = {
    {" ", 31},        {"Proxy", 130}, {"Port", 66}, {"Anonymity", 100}, {"Speed", 80}, {"Country", 120},
    {"Region", 120},  {"City", 120},  {"Distance", 80}, {"Https", 60},  {"Email", 62}, {"Kind", 64},
};
// Indexed by r.status; the 0 to 4 check in column 0 keeps each lookup inside the table.
const char* const kStatusNames[] = {"Unknown", "Active", "Ready", "Good", "Bad"};
}  // namespace

QString ListColumnHeader(int column) {
    return column >= 0 && column < kListColumnCount ? QString::fromLatin1(kColumns[column].header) : QString();
}

int ListColumnWidth(int column) { return column >= 0 && column < kListColumnCount ? kColumns[column].width : 0; }

CellContent DescribeCell(const CProxyRecord& r, int column) {
    CellContent c;
    c.color = (r.status == kStatusUnknown || r.status == kStatusBad) ? kRowTextDim : kRowText;
    c.bold = r.status == kStatusActive;
    switch (column) {
    case 0:
        // A status outside 0 to 4 leaves the cell empty: image -1, role 0 and no tooltip.
        if (r.status >= 0 && r.status <= 4) {
            // A proxy in switching is judged by every result it has.
            const bool switching = r.status == kStatusActive || r.status == kStatusReady;
            // Active and ready rows take their icon from Verdict over all four test items, while
            // other rows use their status as the icon. Role: active 2, ready 1, otherwise 0.
            c.image = switching ? r.Verdict(TestItems{true, true, true, true}) : r.status;
            c.role = r.status == kStatusActive ? 2 : r.status == kStatusReady ? 1 : 0;
            // index is zero-based, so index 0 with status 3 reads "#1 - Good".
            c.tooltip = QStringLiteral("#%1 - %2").arg(r.index + 1u).arg(QLatin1String(kStatusNames[r.status]));
        }
        break;
    case 1:
        c.text = QString::fromLatin1(r.ip);
        c.tooltip = QStringLiteral("IP=") + c.text;
        break;
    case 2:
        c.text = QString::fromLatin1(r.port);
        c.tooltip = QStringLiteral("Port=") + c.text;
        break;
    case 3:
        // Codes: 1 elite, 2 anonymous, 3 transparent, -1 the judge could not be opened; any other
        // value, such as 0, leaves the cell blank.
        switch (r.anonymity) {
        case 1: c.text = "Elite"; c.tooltip = "Completely Anonymous"; c.color = kGoodText; break;
        case 2: c.text = "Anonymous"; c.tooltip = "Anonymous"; c.color = kMiddleText; break;
        case 3: c.text = "Transparent"; c.tooltip = "Non Anonymous"; break;
        case -1: c.text = "---"; c.tooltip = "Cannot Open Proxyjudge"; break;
        default: break;
        }
        break;
    case 4:
        // Thresholds in ms: under 1500 is fast, 1500 to 2999 medium, 3000 or more slow. Example:
        // 2000 gives "medium" in kMiddleText. Zero and unknown codes leave the cell blank.
        if (r.latency > 0) {
            c.tooltip = QStringLiteral("Latency=%1ms").arg(r.latency);
            if (r.latency < 1500) {
                c.text = "fast";
                c.color = kGoodText;
            } else if (r.latency < 3000) {
                c.text = "medium";
                c.color = kMiddleText;
            } else {
                c.text = "slow";
            }
        } else if (r.latency == -1) {
            c.text = "---";
            c.tooltip = "Timeout";
        } else if (r.latency == kNeedsLogin) {
            c.text = "needs a login";
            c.tooltip = "The proxy takes no client without a login";
        }
        break;
    // A constant label; it must differ from every numeric label below, or the switch will not
    // compile.
    case kKindColumn:
        c.text = QString::fromLatin1(ProxyKindName(r.kind).data(), static_cast<int>(ProxyKindName(r.kind).size()));
        c.tooltip = c.text;
        break;
    case 5:
        c.text = QString::fromStdString(CountryDisplayName(r.country));
        c.tooltip = c.text;
        break;
    case 9:
        // Codes: 1 yes, 0 no, kHttpsIntercepted no with its own tooltip, -1 timeout, -2 not yet
        // tested, shown as "~"; other values stay blank.
        switch (r.https) {
        case 1: c.text = "Yes"; c.tooltip = "Support Https Sites"; c.color = kGoodText; break;
        case 0: c.text = "No"; c.tooltip = "Not Support Https"; break;
        case kHttpsIntercepted: c.text = "No"; c.tooltip = kInterceptsHttpsTip; break;
        case -1: c.text = "--"; c.tooltip = "Timeout"; break;
        case -2: c.text = "~"; c.color = kPlaceholderText; break;
        default: break;
        }
        break;
    case 10:
        switch (r.email) {
        case 1: c.text = "Yes"; c.tooltip = "Support Email"; c.color = kGoodText; break;
        case 0: c.text = "No"; c.tooltip = "Not Support Email"; break;
        case -2: c.text = "~"; c.color = kPlaceholderText; break;
        default: break;
        }
        break;
    // Region, City and Distance show a grey "~" in every row.
    case 6:
    case 7:
    case 8:
        c.text = "~";
        c.color = kPlaceholderText;
        break;
    default: break;
    }
    return c;
}
