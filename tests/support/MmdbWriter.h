#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes small MaxMind DB files (format 2.0, IPv4 tree, 32-bit records) for
// the tests and benchmarks, so that they never depend on the contents of
// the shipped country data.  Debian has no MMDB writer; the format is the
// published one (maxmind.github.io/MaxMind-DB).
class MmdbWriter {
public:
    // How an entry names its country.
    enum class Layout {
        kCountryCode,     // {"country_code": "US"}       (ip-location-db)
        kCountryIsoCode,  // {"country": {"iso_code": "US"}}  (GeoLite2, DB-IP)
        kNoCountry,       // {"name": "US"}: a database of something else
    };

    explicit MmdbWriter(Layout layout = Layout::kCountryCode, std::uint64_t buildEpoch = 1781725910);

    // Places network ("a.b.c.d/len") in the country with the two-letter code.
    // A later, longer network inside an earlier one overrides that part.
    void Add(const std::string& network, const std::string& code);
    // The same with the network as a number in host byte order.
    void Add(std::uint32_t address, int prefixLength, const std::string& code);

    std::string Bytes() const;
    bool WriteTo(const std::string& path) const;

private:
    // A record: < 0 empty, a node index with kNode set, else a data index.
    static constexpr std::int64_t kEmpty = -1;
    static constexpr std::int64_t kNode = std::int64_t(1) << 40;
    static bool IsNode(std::int64_t record) { return record >= 0 && (record & kNode) != 0; }
    struct Node {
        std::int64_t record[2] = {kEmpty, kEmpty};
    };

    int DataIndex(const std::string& code);

    Layout layout_;
    std::uint64_t buildEpoch_;
    std::vector<Node> nodes_{1};
    std::vector<std::string> codes_;
};
