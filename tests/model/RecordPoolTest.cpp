#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "model/ProxyRecord.h"
#include "model/RecordPool.h"

namespace {

using Records = std::vector<std::unique_ptr<CProxyRecord>>;

// Records made on several threads at once, each marked with its maker and
// number, half of them freed and made again: no slot is handed out twice,
// and no record is written over by another.
TEST(RecordPool, ThreadsShareThePoolWithoutSharingSlots) {
    const std::size_t liveBefore = record_pool::Live();
    constexpr int kThreads = 4;
    constexpr int kEach = 50000;
    std::vector<Records> made(kThreads);
    auto make = [&made](int t, int from) {
        for (int i = from; i < kEach; i += 2 - (from == 0)) {
            auto r = std::make_unique<CProxyRecord>();
            r->latency = t;
            r->distance = i;
            made[t][static_cast<size_t>(i)] = std::move(r);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        made[t].resize(kEach);
        threads.emplace_back(make, t, 0);
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(record_pool::Live(), liveBefore + kThreads * kEach);
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, &make, t] {
            for (int i = 1; i < kEach; i += 2) made[t][static_cast<size_t>(i)].reset();
            make(t, 1);
        });
    for (auto& thread : threads) thread.join();

    std::set<const CProxyRecord*> slots;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            const CProxyRecord& r = *made[t][static_cast<size_t>(i)];
            ASSERT_EQ(r.latency, t);
            ASSERT_EQ(r.distance, i);
            slots.insert(&r);
        }
    EXPECT_EQ(slots.size(), std::size_t{kThreads} * kEach);
    made.clear();
    EXPECT_EQ(record_pool::Live(), liveBefore);
}

// The last record given back returns the blocks to the system; records
// made after that come from new blocks, never from the returned ones.
TEST(RecordPool, StartsOverWhenEmpty) {
    ASSERT_EQ(record_pool::Live(), 0u) << "a record of an earlier test is still alive";
    for (int round = 0; round < 3; ++round) {
        Records records(100000);
        for (auto& r : records) {
            r = std::make_unique<CProxyRecord>();
            r->SetIp("1.2.3.4");
        }
        EXPECT_EQ(record_pool::Live(), records.size());
        records.clear();
        EXPECT_EQ(record_pool::Live(), 0u);
    }
}

// A batch hands out the slots it took ahead, one after another, and gives
// back those it did not hand out.
TEST(RecordPool, ABatchReturnsWhatItDidNotHandOut) {
    const std::size_t liveBefore = record_pool::Live();
    Records records;
    {
        record_pool::Batch batch(sizeof(CProxyRecord), 100);
        EXPECT_EQ(record_pool::Live(), liveBefore + 100);
        for (int i = 0; i < 60; ++i) records.push_back(std::make_unique<CProxyRecord>());
        EXPECT_EQ(record_pool::Live(), liveBefore + 100);
    }
    EXPECT_EQ(record_pool::Live(), liveBefore + 60);
    for (std::size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(reinterpret_cast<const char*>(records[i].get()) - reinterpret_cast<const char*>(records[i - 1].get()),
                  static_cast<std::ptrdiff_t>(sizeof(CProxyRecord)));
    records.push_back(std::make_unique<CProxyRecord>());  // past the batch: from the pool as always
    EXPECT_EQ(record_pool::Live(), liveBefore + 61);
    records.clear();
    EXPECT_EQ(record_pool::Live(), liveBefore);
}

TEST(PlaceNames, PairsAreSharedAndKeptApart) {
    CProxyRecord a, b, c;
    a.SetRegion("Bayern");
    a.SetCity("Muenchen");
    b.SetCity("Muenchen");
    b.SetRegion("Bayern");
    c.SetRegion("Muenchen");
    c.SetCity("Bayern");
    EXPECT_EQ(a.place, b.place);
    EXPECT_NE(a.place, c.place);
    EXPECT_EQ(c.Region(), "Muenchen");
    EXPECT_EQ(c.City(), "Bayern");
    a.SetRegion("");
    EXPECT_EQ(a.Region(), "");
    EXPECT_EQ(a.City(), "Muenchen");
    a.SetCity("");
    EXPECT_EQ(a.place, 0u);
}

}  // namespace
