#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/ProxyKind.h"
#include "settings/TestItems.h"

// Codes shared by every coded field: -2 not tested / not known, -1 failed.
enum : int { kNotKnown = -2, kFailed = -1 };
// The latency of a proxy that answered but takes no client without a login.
enum : int { kNeedsLogin = -3 };

// Codes of `https` beside -2 and -1: 0 no, 1 passes, and a code of this
// port: the proxy's tunnel presented a certificate that does not verify for
// the target (it intercepts TLS), which counts as not passing.
enum HttpsCode : int { kHttpsNo = 0, kHttpsYes = 1, kHttpsIntercepted = 2 };

// The list column of the proxy's kind, after the eleven columns it always had.
inline constexpr int kKindColumn = 11;

enum ProxyStatus : int { kStatusUnknown = 0, kStatusActive = 1, kStatusReady = 2, kStatusGood = 3, kStatusBad = 4 };

// One proxy: its address, the results of its last test, its country and its
// role in proxy switching.  Each coded field is one aligned 32-bit word so
// that test workers may store results while the window thread reads them.
class CProxyRecord {
public:
    CProxyRecord() = default;
    virtual ~CProxyRecord() = default;
    CProxyRecord(const CProxyRecord&) = delete;
    CProxyRecord& operator=(const CProxyRecord&) = delete;

    uint32_t index = 0;
    uint32_t index2 = 0;
    char ip[16] = {};
    char port[6] = {};
    ProxyKind kind = ProxyKind::kHttp;  // in the padding after port: no cost per record
    int country = kNotKnown;
    int latency = kNotKnown;
    int anonymity = kNotKnown;
    int https = kNotKnown;
    int gateway = kNotKnown;
    int email = kNotKnown;
    int google = kNotKnown;
    int status = kStatusUnknown;
    int distance = kNotKnown;
    std::unique_ptr<char[]> region;  // null when empty
    std::unique_ptr<char[]> city;    // null when empty

    // Copies at most 15 / 5 characters; longer input is cut.
    void SetIp(std::string_view text);
    void SetPort(std::string_view text);
    // Heap copies of exactly their length plus one; an empty text is held as null.
    void SetRegion(std::string_view text);
    void SetCity(std::string_view text);

    // "ip:port", the record's identity.
    std::string AddressText() const;
    // Two-letter code for 0..N-1 (the country database's table), "--" for
    // -1, empty otherwise.
    std::string CountryCodeText() const;

    // Unsigned key of a list column (0..kKindColumn); smallest first.  countryCount is N.
    uint32_t SortKey(int column, int countryCount) const;
    // Number of distinct keys of a column sorted by counting; 0 = by comparison.
    static uint32_t BucketCount(int column, int countryCount);

    void ResetForTest(const TestItems& items);
    // The working rule: may turn status into 3 or 4 (never touching 1 or 2).
    bool Evaluate(const TestItems& items);
    // What the working rule says of the results, whatever the record's role
    // in switching: kStatusGood, kStatusBad or kStatusUnknown.
    int Verdict(const TestItems& items) const;
};
