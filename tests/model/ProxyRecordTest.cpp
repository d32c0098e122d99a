/*
 * Checks a proxy record's defaults and text forms, the working rule Evaluate applies for a set of
 * TestItems and the status it writes back, what ResetForTest clears, each column's numeric sort
 * key, and how a CProxyList counts and hands over its records. Fields hold -2 when untested and -1
 * when a test failed. The last test uses record_pool::Live to show that taken records stay alive
 * with their CTakenRecords until Free.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model/ProxyList.h"
#include "model/ProxyRecord.h"
#include "model/RecordPool.h"

namespace {

// Number of countries passed to SortKey and BucketCount; the country keys N + 2 and N + 3 below
// are derived from it.
constexpr int N = 256;

std::unique_ptr<CProxyRecord> Record(int latency, int anonymity, int status = kStatusUnknown) {
    auto r = std::make_unique<CProxyRecord>();
    r->SetIp("1.2.3.4");
    r->SetPort("80");
    r->latency = latency;
    r->anonymity = anonymity;
    r->status = status;
    return r;
}

}  // namespace

TEST(ProxyRecord, NewRecordAndTextForms) {
    CProxyRecord r;
    EXPECT_EQ(r.status, kStatusUnknown);
    // A new record holds -2, the untested value, in each measured field, and status Unknown.
    EXPECT_EQ(r.latency, -2);
    EXPECT_EQ(r.anonymity, -2);
    EXPECT_EQ(r.country, -2);
    EXPECT_EQ(r.https, -2);
    EXPECT_EQ(r.Region(), "");

    r.SetIp("255.255.255.255");
    r.SetPort("65535");
    EXPECT_EQ(r.AddressText(), "255.255.255.255:65535");
    r.SetIp("255.255.255.2550");  // 16 characters are cut to 15
    // The port text keeps at most five characters, so "123456" shows as 12345.
    r.SetPort("123456");
    EXPECT_EQ(r.AddressText(), "255.255.255.255:12345");
    r.SetIp("1.2.3.4");
    r.SetPort("80");
    EXPECT_EQ(r.AddressText(), "1.2.3.4:80");

    r.SetRegion("");
    EXPECT_EQ(r.Region(), "");
    r.SetCity("Berlin");
    EXPECT_EQ(r.City(), "Berlin");
    EXPECT_EQ(r.Region(), "");

    // -1 shows as "--", while -2 and an out-of-range number such as 100000 show no code.
    r.country = -1;
    EXPECT_EQ(r.CountryCodeText(), "--");
    r.country = -2;
    EXPECT_EQ(r.CountryCodeText(), "");
    r.country = 100000;
    EXPECT_EQ(r.CountryCodeText(), "");
}

TEST(ProxyRecord, WorkingRule) {
    struct Case {
        TestItems items;
        int latency, anonymity, https, email, status;
        bool working;
        int statusAfter;
    };
    // The first four flags pick the speed, anonymity, https and email tests, as these sets and
    // their cases use them; the last two stay false in every case.
    const TestItems both{true, true, false, false, false, false};
    const TestItems speed{true, false, false, false, false, false};
    const TestItems anon{false, true, false, false, false, false};
    const TestItems ssl{false, false, true, false, false, false};
    const TestItems mail{false, false, false, true, false, false};
    // With speed and anonymity both picked, one result of 0 or more is enough (latency -1 with
    // anonymity 2 is Good), both -1 is Bad and both -2 leaves Unknown. An https or email result of
    // 0 leaves Unknown rather than Bad, and Ready or Active status stays while the return value
    // still follows the rule.
    const Case cases[] = {
        {both, 120, 1, -2, -2, 0, true, kStatusGood},
        {both, -1, 2, -2, -2, 0, true, kStatusGood},  // failed speed, but a level
        {both, -1, -1, -2, -2, 3, false, kStatusBad},
        {both, -2, -2, -2, -2, 3, false, kStatusUnknown},
        {both, 300, -1, -2, -2, 0, true, kStatusGood},
        {both, -1, 3, -2, -2, kStatusReady, true, kStatusReady},   // roles are never overwritten
        {both, -1, -1, -2, -2, kStatusActive, false, kStatusActive},
        {speed, 0, -2, -2, -2, 0, true, kStatusGood},
        {speed, -1, 1, -2, -2, 0, false, kStatusBad},               // anonymity not looked at
        {speed, -2, 1, -2, -2, 0, true, kStatusGood},               // ...unless speed is untested
        {anon, 100, -1, -2, -2, 0, false, kStatusBad},
        {anon, -2, -2, -2, -2, 4, false, kStatusUnknown},
        {ssl, -2, -2, 1, -2, 0, true, kStatusGood},
        {ssl, -2, -2, 0, -2, 0, false, kStatusUnknown},
        {mail, -2, -2, -2, 1, 0, true, kStatusGood},
        {ssl, -2, -2, kHttpsIntercepted, -2, 0, false, kStatusUnknown},  // intercepting: no pass
        {TestItems{true, true, true, false, false, false}, -1, -1, 1, -2, 0, true, kStatusGood},  // step 3
        {TestItems{true, true, false, true, false, false}, -1, -1, -2, 1, 0, true, kStatusGood},  // step 4
        {TestItems{true, true, true, true, false, false}, -1, -1, 0, 0, 0, false, kStatusBad},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        auto r = Record(c.latency, c.anonymity, c.status);
        r->https = c.https;
        r->email = c.email;
        EXPECT_EQ(r->Evaluate(c.items), c.working);
        EXPECT_EQ(r->status, c.statusAfter);
    }
}

// ResetForTest puts the picked tests' fields back to -2; in these cases status returns to Unknown
// when speed is picked, an https-only reset keeps Good, and Ready and Active stay.
TEST(ProxyRecord, ResetForTest) {
    struct Case {
        TestItems items;
        int status;
        int latencyAfter, anonymityAfter, httpsAfter, statusAfter;
    };
    const Case cases[] = {
        {{true, true, false, false, false, false}, kStatusGood, -2, -2, 1, kStatusUnknown},
        {{true, false, false, false, false, false}, kStatusBad, -2, 2, 1, kStatusUnknown},
        {{false, false, true, false, false, false}, kStatusGood, 50, 2, -2, kStatusGood},
        {{true, true, true, false, false, false}, kStatusReady, -2, -2, -2, kStatusReady},
        {{true, true, false, false, false, false}, kStatusActive, -2, -2, 1, kStatusActive},
    };
    for (const Case& c : cases) {
        // Every record starts at latency 50, anonymity 2 and https 1, so each field the reset
        // clears shows as -2 and each it keeps shows its old value.
        auto r = Record(50, 2, c.status);
        r->https = 1;
        r->ResetForTest(c.items);
        EXPECT_EQ(r->latency, c.latencyAfter);
        EXPECT_EQ(r->anonymity, c.anonymityAfter);
        EXPECT_EQ(r->https, c.httpsAfter);
        EXPECT_EQ(r->status, c.statusAfter);
    }
}

TEST(ProxyRecord, SortKeys) {
    struct Case {
        int column;
        void (*set)(CProxyRecord&);
        uint32_t key;
    };
    const Case cases[] = {
        {0, [](CProxyRecord& r) { r.status = 1; }, 1},
        {0, [](CProxyRecord& r) { r.status = 4; }, 4},
        {0, [](CProxyRecord& r) { r.status = 0; }, 5},
        {1, [](CProxyRecord& r) { r.SetIp("10.0.0.1"); }, 0x0A000001u},
        {1, [](CProxyRecord& r) { r.SetIp("255.255.255.255"); }, 0xFFFFFFFFu},
        {2, [](CProxyRecord& r) { r.SetPort("080"); }, 80},
        {3, [](CProxyRecord& r) { r.anonymity = 2; }, 2},
        {3, [](CProxyRecord& r) { r.anonymity = -1; }, 4},
        {3, [](CProxyRecord& r) { r.anonymity = -2; }, 5},
        {4, [](CProxyRecord& r) { r.latency = 120; }, 120},
        {4, [](CProxyRecord& r) { r.latency = -1; }, 4294967294u},
        {4, [](CProxyRecord& r) { r.latency = -2; }, 4294967295u},
        {5, [](CProxyRecord& r) { r.country = 1; }, 2},
        {5, [](CProxyRecord& r) { r.country = 255; }, 256},
        {5, [](CProxyRecord& r) { r.country = 0; }, N + 2},
        {5, [](CProxyRecord& r) { r.country = -1; }, N + 2},
        {5, [](CProxyRecord& r) { r.country = -2; }, N + 3},
        {6, [](CProxyRecord& r) { r.SetRegion("x"); }, 0},
        {8, [](CProxyRecord& r) { r.distance = 9; }, 10},
        {9, [](CProxyRecord& r) { r.https = 1; }, 1},
        {9, [](CProxyRecord& r) { r.https = -2; }, 4},
        {9, [](CProxyRecord& r) { r.https = kHttpsIntercepted; }, 2},  // fails like "No"
        {10, [](CProxyRecord& r) { r.email = 1; }, 1},
        {10, [](CProxyRecord& r) { r.email = 0; }, 2},
        {10, [](CProxyRecord& r) { r.email = -2; }, 3},
        {kKindColumn, [](CProxyRecord& r) { r.kind = ProxyKind::kHttp; }, 1},
        {kKindColumn, [](CProxyRecord& r) { r.kind = ProxyKind::kSocks5; }, 3},
        {kKindColumn, [](CProxyRecord& r) { r.kind = ProxyKind::kDetect; }, 4},
        {kKindColumn + 1, [](CProxyRecord& r) { r.status = 3; }, 0},
    };
    // A fresh default record per case, so only the field the lambda sets differs.
    for (size_t i = 0; i < std::size(cases); ++i) {
        CProxyRecord r;
        cases[i].set(r);
        EXPECT_EQ(r.SortKey(cases[i].column, N), cases[i].key) << "case " << i;
    }

    // Speed order: measured fastest first, then failed, then untested.
    std::vector<std::unique_ptr<CProxyRecord>> records;
    for (int latency : {-2, 2500, -1, 120}) records.push_back(Record(latency, -2));
    // Latency is read as unsigned, so -1 gives 4294967294 and -2 gives 4294967295, both above any
    // measured time: the order becomes 120, 2500, -1, -2.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a->SortKey(4, N) < b->SortKey(4, N); });
    std::vector<int> order;
    for (const auto& r : records) order.push_back(r->latency);
    EXPECT_EQ(order, (std::vector<int>{120, 2500, -1, -2}));

    // The speed column reports 0 buckets, its keys reaching 4294967295 as shown above; the country
    // column reports N + 3.
    EXPECT_EQ(CProxyRecord::BucketCount(0, N), 5u);
    EXPECT_EQ(CProxyRecord::BucketCount(3, N), 5u);
    EXPECT_EQ(CProxyRecord::BucketCount(5, N), N + 3u);
    EXPECT_EQ(CProxyRecord::BucketCount(10, N), 3u);
    EXPECT_EQ(CProxyRecord::BucketCount(4, N), 0u);
}

// With no tests picked, Recount counts three of the four view records as working and two as
// anonymous, and sets switchCount back to 0.
TEST(ProxyList, RecountFollowsTheWorkingRule) {
    CProxyList list;
    list.view.push_back(list.Append(Record(100, 1)));
    list.view.push_back(list.Append(Record(-1, 3)));
    list.view.push_back(list.Append(Record(-1, -1)));
    list.view.push_back(list.Append(Record(-2, 2, kStatusReady)));
    list.switchCount = 4;
    list.Recount(TestItems{});
    EXPECT_EQ(list.working.load(), 3);
    EXPECT_EQ(list.anonymous.load(), 2);
    EXPECT_EQ(list.switchCount.load(), 0);
}

TEST(ProxyList, TakeAllHandsTheRecordsOver) {
    const std::size_t liveBefore = record_pool::Live();
    CProxyList list;
    for (int i = 0; i < 3; ++i) list.Append(Record(50, 1));
    // view and queue point at the same three records as master, yet TakeAll hands back 3, one per
    // record, not 9.
    list.view = list.master;
    list.queue = list.master;
    CTakenRecords taken = list.TakeAll();
    EXPECT_TRUE(list.master.empty() && list.view.empty() && list.queue.empty() && list.exportList.empty());
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_EQ(record_pool::Live(), liveBefore + 3) << "the records live on with their taker";
    // Moving a CTakenRecords leaves the source empty, and only Free on the target gives the three
    // records back to the pool.
    CTakenRecords moved = std::move(taken);
    EXPECT_EQ(taken.size(), 0u);
    moved.Free();
    EXPECT_EQ(moved.size(), 0u);
    EXPECT_EQ(record_pool::Live(), liveBefore);
}
