/*
 * Renders one tested proxy record as a single JSON object line. The helpers map the record's
 * integer codes for status, anonymity, https and email to JSON words, and escape its text fields
 * byte by byte.
 */
#include "formats/JsonLines.h"

#include <cctype>
#include <cstdlib>

#include "model/CountryTable.h"
#include "model/ProxyRecord.h"

namespace {

// A JSON string from single-byte text: Latin-1 bytes become UTF-8.
void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c >= 0x80) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Good, Active and Ready all read as working; every other status, unknown included, is untested.
const char* StatusWord(int status) {
    switch (status) {
    case kStatusGood:
    case kStatusActive:
    case kStatusReady: return "working";
    case kStatusBad: return "failed";
    default: return "untested";
    }
}

// Returns the JSON token with its quotes, or a bare null for every code other than 1, 2, 3 and
// kFailed.
const char* AnonymityWord(int anonymity) {
    switch (anonymity) {
    case 1: return "\"elite\"";
    case 2: return "\"anonymous\"";
    case 3: return "\"transparent\"";
    case kFailed: return "\"failed\"";
    default: return "null";
    }
}

// 1 yes, 0 no, -1 timed out; anything else was not tested.
const char* YesNo(int value) {
    // A timed-out test (kFailed) reads as false rather than null.
    switch (value) {
    case 1: return "true";
    case 0:
    case kFailed: return "false";
    default: return "null";
    }
}

}  // namespace

std::string ProxyJsonLine(const CProxyRecord& r) {
    std::string line = "{\"address\":";
    AppendJsonString(line, r.ip);
    line += ",\"port\":";
    // atoi makes a port text that does not begin with digits 0.
    line += std::to_string(std::atoi(r.port));
    line += ",\"kind\":\"";
    for (char c : ProxyKindName(r.kind)) line += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    line += "\",\"status\":\"";
    // The login marker in latency takes precedence over the status word.
    line += r.latency == kNeedsLogin ? "needs a login" : StatusWord(r.status);
    line += "\",\"anonymity\":";
    line += AnonymityWord(r.anonymity);
    line += ",\"latency_ms\":";
    // A negative latency is written as null.
    line += r.latency >= 0 ? std::to_string(r.latency) : "null";
    const std::string code = CountryCodeText(r.country);
    line += ",\"country_code\":";
    // An empty code or name is written as null, never as an empty string.
    if (code.empty()) {
        line += "null";
    } else {
        AppendJsonString(line, code);
    }
    line += ",\"country\":";
    const std::string name = CountryDisplayName(r.country);
    if (name.empty()) {
        line += "null";
    } else {
        AppendJsonString(line, name);
    }
    line += ",\"https\":";
    // An intercepting proxy was tested: it fails, and says why.
    line += r.https == kHttpsIntercepted ? "\"intercepts\"" : YesNo(r.https);
    line += ",\"email\":";
    line += YesNo(r.email);
    line += "}\n";
    return line;
}
