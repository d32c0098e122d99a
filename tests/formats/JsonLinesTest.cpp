/*
 * Checks, per https code, the value ProxyJsonLine writes: HttpsMember sets only that code on a
 * record and cuts out the text between "https": and the ,"email" that follows it.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/JsonLines.h"
#include "model/ProxyRecord.h"

namespace {

// The "https" member of a record's line, as written.
std::string HttpsMember(int https) {
    CProxyRecord r;
    r.SetIp("10.0.0.1");
    r.SetPort("3128");
    r.https = https;
    const std::string line = ProxyJsonLine(r);
    // 8 is the length of "https": with its quotes and colon.
    const size_t start = line.find("\"https\":") + 8;
    return line.substr(start, line.find(",\"email\"", start) - start);
}

TEST(JsonLines, HttpsSaysWhetherTestedAndWhetherTheProxyIntercepts) {
    const struct {
        int code;
        const char* written;
    } cases[] = {
        {kHttpsYes, "true"}, {kHttpsNo, "false"}, {kFailed, "false"}, {kNotKnown, "null"},
        {kHttpsIntercepted, "\"intercepts\""},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpsMember(c.code), c.written) << c.code;
}

}  // namespace
