/*
 * Builds the list service's request URL, reads the reply's first line and parses its markers, and
 * copies the part after that line out for unpacking. It also formats the update time the reply
 * carries. ParseReplyHead's flags depend on one another: encoded and dated are set only together
 * with #list, and outOfDate only without it.
 */
#include "download/ListReply.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "download/VendorSite.h"

namespace {

bool Contains(std::string_view text, std::string_view marker) { return text.find(marker) != std::string_view::npos; }

// The C library's text-to-integer rule (leading blanks, a sign, digits;
// anything else stops it; nothing gives 0), kept inside int.
int TextToInt(const std::string& text) {
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    // Clamped to int, e.g. "99999999999" gives INT_MAX; text with no leading digits gives 0.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void AppendEscaped(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        // Letters, digits, "-._~" and '@' pass through unchanged; every other byte becomes %XX in
        // uppercase hex, e.g. space becomes %20 and '+' becomes %2B.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '@') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

}  // namespace

std::string_view ListTypeSuffix(int listType) {
    switch (listType) {
    case kListNormal: return "&type=normal";
    case kListPremium: return "&type=premium";
    case kListGoogle: return "&type=google";
    case kListHttps: return "&type=https";
    // An unknown type adds no type parameter.
    default: return {};
    }
}

std::string_view ListTypeWord(int listType) {
    switch (listType) {
    case kListPremium: return " working";
    case kListGoogle: return " google";
    case kListHttps: return " https";
    default: return {};
    }
}

std::string ListRequestUrl(std::string_view vendorSite, std::string_view clientId, std::string_view email,
                           int listType) {
    std::string url = VendorPageUrl(vendorSite, kListServicePage);
    if (url.empty()) return url;
    url += "?v=110&id=";
    AppendEscaped(url, clientId);
    url += "&email=";
    AppendEscaped(url, email);
    url += ListTypeSuffix(listType);
    return url;
}

std::string NewClientId() {
    std::random_device source;
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    // Each character takes the low four bits of one random_device draw: 32 hex digits.
    for (int i = 0; i < 32; ++i) id += kHex[source() & 15];
    return id;
}

ListReplyHead ParseReplyHead(std::string_view firstLine) {
    ListReplyHead head;
    // Cut at the first zero byte and at kFirstLineLimit, whichever comes first.
    head.firstLine = std::string(firstLine.substr(0, std::min(firstLine.find('\0'), kFirstLineLimit)));
    const std::string_view line = head.firstLine;
    head.hasList = Contains(line, "#list");
    head.encoded = head.hasList && Contains(line, "#encode");
    head.outOfDate = !head.hasList && Contains(line, "#update");
    const std::size_t at = line.find("#update@");
    // E.g. "#list#encode#update@3725#" gives dated with 3725 seconds; with no '#' after the
    // number, dated is still set but the seconds are 0.
    if (head.encoded && at != std::string_view::npos) {
        head.dated = true;
        const std::string_view rest = line.substr(at + 8);
        const std::size_t end = rest.find('#');
        head.updateSeconds = end == std::string_view::npos ? 0 : TextToInt(std::string(rest.substr(0, end)));
    }
    return head;
}

std::string ReadReplyFirstLine(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    // One byte larger, so fgets can take kFirstLineLimit characters plus its terminator; it stops
    // after a newline and keeps that newline.
    char line[kFirstLineLimit + 1] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    return read ? std::string(line) : std::string();
}

bool CopyReplyRemainder(const std::string& from, const std::string& to, std::size_t skip) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    // Seeking past the end succeeds, and fread then returns 0, leaving an empty output file.
    bool ok = std::fseek(in, static_cast<long>(skip), SEEK_SET) == 0;
    char block[2048];
    std::size_t n;
    while (ok && (n = std::fread(block, 1, sizeof block, in)) > 0) ok = std::fwrite(block, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // fclose's result counts because buffered writes can fail only when the file is closed.
    return std::fclose(out) == 0 && ok;
}

// E.g. 3725 gives 1 hour, (3725 - 3600) / 60 = 2 minutes, and 3725 - 62 * 60 = 5 seconds.
UpdateTime SplitUpdateTime(int s) {
    UpdateTime t;
    t.hours = s / 3600;
    t.minutes = (s - t.hours * 3600) / 60;
    t.seconds = s - (t.hours * 60 + t.minutes) * 60;
    return t;
}

std::string DialogUpdateTime(const UpdateTime& t) {
    char text[48];
    // E.g. 1 h 2 min gives "1:02 GMT"; hours are not wrapped at 24.
    std::snprintf(text, sizeof text, "%d:%02d GMT", t.hours, t.minutes);
    return text;
}

// E.g. 1:02:05 gives "Download proxy list (updated at 1:02:05 GMT)...".
std::string UpdatedLogLine(const UpdateTime& t) {
    char text[96];
    std::snprintf(text, sizeof text, "Download proxy list (updated at %d:%02d:%02d GMT)...\r\n", t.hours, t.minutes,
                  t.seconds);
    return text;
}
