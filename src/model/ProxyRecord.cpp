/*
 * Implements proxy records: fixed-size text fields, region and city as one shared number,
 * allocation from the record pool, the unsigned keys that sort the list by column, and the working
 * rule that turns test results into a status. ResetForTest clears the results a test is about to
 * measure, workers fill them, and Evaluate or Verdict then reads them against the same TestItems.
 */
#include "model/ProxyRecord.h"

#include "model/CountryTable.h"
#include "model/PlaceNames.h"
#include "model/RecordPool.h"

#include <cstdlib>
#include <cstring>

namespace {

void CopyCut(char* dest, size_t capacity, std::string_view text) {
    // Zeroes the whole buffer and copies at most capacity - 1 bytes, so the text always ends in a
    // zero: ip keeps 15 characters, port 5.
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memset(dest, 0, capacity);
    std::memcpy(dest, text.data(), n);
}

uint32_t AddressNumber(const char* ip) {
    uint32_t value = 0;
    const char* p = ip;
    for (int part = 0; part < 4; ++part) {
        uint32_t octet = static_cast<uint32_t>(std::strtoul(p, nullptr, 10));
        value = (value << 8) | octet;
        const char* dot = std::strchr(p, '.');
        if (!dot) {
            for (++part; part < 4; ++part) value <<= 8;
            break;
        }
        p = dot + 1;
    }
    return value;
}

}  // namespace

void CProxyRecord::SetIp(std::string_view text) { CopyCut(ip, sizeof ip, text); }
void CProxyRecord::SetPort(std::string_view text) { CopyCut(port, sizeof port, text); }
// Each setter interns a new pair that keeps the other text unchanged.
void CProxyRecord::SetRegion(std::string_view text) { place = place_names::Intern(text, City()); }
void CProxyRecord::SetCity(std::string_view text) { place = place_names::Intern(Region(), text); }
std::string_view CProxyRecord::Region() const { return place_names::Region(place); }
std::string_view CProxyRecord::City() const { return place_names::City(place); }

// Records come from and go back to the record pool rather than the global heap.
void* CProxyRecord::operator new(std::size_t size) { return record_pool::Take(size); }
void CProxyRecord::operator delete(void* record) noexcept { record_pool::Give(record); }

std::string CProxyRecord::AddressText() const {
    std::string text(ip);
    text += ':';
    text += port;
    return text;
}

std::string CProxyRecord::CountryCodeText() const { return ::CountryCodeText(country); }

uint32_t CProxyRecord::SortKey(int column, int countryCount) const {
    const uint32_t n = static_cast<uint32_t>(countryCount);
    switch (column) {
    case 0:
        // Status codes 1 to 4 keep their value; unknown (0) and anything else sort last as 5.
        return (status >= 1 && status <= 4) ? static_cast<uint32_t>(status) : 5u;
    case 1:
        return AddressNumber(ip);
    case 2:
        return static_cast<uint32_t>(std::strtoul(port, nullptr, 10));
    case 3:
        if (anonymity >= 1 && anonymity <= 3) return static_cast<uint32_t>(anonymity);
        // Anonymity 1 to 3 first, then failed (-1) as 4, then not known as 5.
        return anonymity == -1 ? 4u : 5u;
    case 4:
        if (latency >= 0) return static_cast<uint32_t>(latency);
        // Failed latency (-1) sorts after every measured one, and not known or login-needed comes
        // after that at the top of the range.
        return latency == -1 ? 4294967294u : 4294967295u;
    case 5:
        // Known identifiers 1 to N-1 map to 2 to N; 0 and -1 both give N+2, and every other value
        // N+3.
        if (country >= 1 && static_cast<uint32_t>(country) < n) return static_cast<uint32_t>(country) + 1;
        if (country == 0 || country == -1) return n + 2;
        if (country == -2) return n + 3;
        return n + 3;  // an identifier the database does not know sorts with the never looked up
    case 6:
    case 7:
        // Every record ties on these columns.
        return 0;
    case 8:
        // Not known (-2) becomes -1, which casts to 4294967295 and sorts last, while -1 gives 0.
        return static_cast<uint32_t>(distance + 1);
    case 9:
        switch (https) {
        case 1: return 1;
        case 0:
        case kHttpsIntercepted: return 2;  // both fail
        case -1: return 3;
        default: return 4;
        }
    case 10:
        switch (email) {
        case 1: return 1;
        case 0: return 2;
        default: return 3;
        }
    case kKindColumn:
        return static_cast<uint32_t>(kind) + 1;
    default:
        return 0;
    }
}

uint32_t CProxyRecord::BucketCount(int column, int countryCount) {
    switch (column) {
    case 0:
    case 3:
    case 9:
        return 5;
    case 5:
        return static_cast<uint32_t>(countryCount) + 3;
    case 10:
        return 3;
    case kKindColumn:
        return kProxyKindCount;
    default:
        return 0;
    }
}

void CProxyRecord::ResetForTest(const TestItems& items) {
    // Only the results this test measures are cleared; status goes back to unknown only when delay
    // or anonymity is tested, and never for an active or ready record.
    if (items.delay) latency = kNotKnown;
    if (items.anon) anonymity = kNotKnown;
    if (items.ssl) https = kNotKnown;
    if (items.email) email = kNotKnown;
    if (status != kStatusActive && status != kStatusReady && (items.delay || items.anon))
        status = kStatusUnknown;
}

bool CProxyRecord::Evaluate(const TestItems& items) {
    const int verdict = Verdict(items);
    // Active (1) and ready (2) are switching roles and keep their status; the verdict is still
    // returned.
    if (status != kStatusActive && status != kStatusReady) status = verdict;
    return verdict == kStatusGood;
}

int CProxyRecord::Verdict(const TestItems& items) const {
    int verdict = kStatusUnknown;
    if (items.delay) {
        // With delay tested, failed or login-needed latency is bad, -2 leaves the verdict unknown,
        // and any other value, such as 120, is good.
        if (latency == -1 || latency == kNeedsLogin) {
            verdict = kStatusBad;
        } else if (latency != -2) {
            verdict = kStatusGood;
        }
    }
    // Anonymity decides when it is tested or latency was never measured, and only if no earlier
    // step found good: delay on, latency -1 and anonymity 2 still give good.
    if ((items.anon || latency == -2) && verdict != kStatusGood) {
        if (anonymity >= 1 && anonymity <= 3) {
            verdict = kStatusGood;
        } else if (anonymity == -1) {
            verdict = kStatusBad;
        }
    }
    // SSL and email passes can only raise the verdict to good; a failure never makes it bad.
    if (items.ssl && verdict != kStatusGood && https == 1) {
        verdict = kStatusGood;
    }
    if (items.email && verdict != kStatusGood && email == 1) {
        verdict = kStatusGood;
    }
    return verdict;
}
