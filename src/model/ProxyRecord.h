#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
// role in proxy switching.  A list holds millions of records, so a record is
// small (56 bytes) and lives in the record pool: the codes that take few
// values are bytes, the region and city are a number of a pair of shared
// texts.  Test workers store results while the window thread reads them;
// every field they store is aligned for a store through std::atomic_ref.
class CProxyRecord {
public:
    CProxyRecord() = default;
    CProxyRecord(const CProxyRecord&) = delete;
    CProxyRecord& operator=(const CProxyRecord&) = delete;

    static void* operator new(std::size_t size);
    static void operator delete(void* record) noexcept;

    uint32_t index = 0;
    uint32_t index2 = 0;
    char ip[16] = {};
    char port[6] = {};
    ProxyKind kind = ProxyKind::kHttp;
    int8_t status = kStatusUnknown;
    int latency = kNotKnown;
    int country = kNotKnown;
    int distance = kNotKnown;
    int8_t anonymity = kNotKnown;
    int8_t https = kNotKnown;
    int8_t email = kNotKnown;
    int8_t gateway = kNotKnown;
    int8_t google = kNotKnown;
    uint32_t place = 0;  // region and city (place_names); 0 when both are empty

    // Copies at most 15 / 5 characters; longer input is cut.
    void SetIp(std::string_view text);
    void SetPort(std::string_view text);
    void SetRegion(std::string_view text);
    void SetCity(std::string_view text);
    std::string_view Region() const;
    std::string_view City() const;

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

static_assert(sizeof(CProxyRecord) == 56, "a million records are counted in bytes: keep the record small");
