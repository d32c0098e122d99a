/*
 * Checks how the proxy list is sorted by column: the stable counting sort, the key order of the
 * country, anonymity, address and port columns, the quicksort on speed and its tie order, and how
 * the model's SortByColumn and SortByHeader log, refuse or skip. ReferenceQuickSort is a plain
 * recursive form of the partition that QuickSortByColumn must match pointer for pointer.
 * ModelFixture supplies the list, the model, a log and message store, and the host's busy flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "model/ListSorting.h"
#include "ModelFixture.h"

namespace {

// Collects each record's key for the column, with 256 countries, so results compare as numbers.
std::vector<uint32_t> Keys(const std::vector<CProxyRecord*>& records, int column) {
    std::vector<uint32_t> keys;
    for (const CProxyRecord* r : records) keys.push_back(r->SortKey(column, 256));
    return keys;
}

TEST(Sorting, CountingSortIsStable) {
    ModelFixture f;
    // Keys become 5, 3, 4, 3, 1, 5, 2, 4, 3; sorted stably, index 4 comes first, then 6, then 1, 3
    // and 8, then 2 and 7, then 0 and 5.
    const int statuses[] = {0, 3, 4, 3, 1, 0, 2, 4, 3};
    for (int i = 0; i < 9; ++i) f.Add("10.0.0." + std::to_string(i), "80", statuses[i]);
    CountingSortByColumn(f.list.master, 0, 256);
    // Status order 1, 2, 3, 4, then 0 (Unknown); within a status the old order.
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"10.0.0.4:80", "10.0.0.6:80", "10.0.0.1:80", "10.0.0.3:80",
                                                       "10.0.0.8:80", "10.0.0.2:80", "10.0.0.7:80", "10.0.0.0:80",
                                                       "10.0.0.5:80"}));
}

TEST(Sorting, CountryAndAnonymityColumns) {
    ModelFixture f;
    const int countries[] = {-2, 0, 225, -1, 3};
    // Keys are 3 to 4, 225 to 226, both 0 and -1 to 258, and -2 to 259; 0 stays before -1 because
    // the two tie.
    for (int c : countries) f.Add("1.1.1." + std::to_string(c + 10), "80")->country = c;
    CountingSortByColumn(f.list.master, 5, 256);
    std::vector<int> order;
    for (const CProxyRecord* r : f.list.master) order.push_back(r->country);
    EXPECT_EQ(order, (std::vector<int>{3, 225, 0, -1, -2}));

    f.list.Clear();
    for (int a : {-2, 3, -1, 1, 2}) f.Add("1.1.1.1", "80")->anonymity = a;
    CountingSortByColumn(f.list.master, 3, 256);
    order.clear();
    for (const CProxyRecord* r : f.list.master) order.push_back(r->anonymity);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, -1, -2}));
}

TEST(Sorting, SpeedSortWithinStatus) {
    ModelFixture f;
    // Status outweighs speed: the Bad record at latency 100 follows both Good ones, which are
    // ordered by latency.
    f.Add("1.1.1.1", "80", kStatusGood)->latency = 2500;
    f.Add("2.2.2.2", "80", kStatusBad)->latency = 100;
    f.Add("3.3.3.3", "80", kStatusGood)->latency = 120;
    f.model.SortByColumn(4, true);
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"3.3.3.3:80", "1.1.1.1:80", "2.2.2.2:80"}));
    EXPECT_NE(f.ui.LogText().find("Sorted the list by the \"Speed\" of the proxies.\r\n"), std::string::npos);
    EXPECT_EQ(f.list.view, f.list.master);
}

TEST(Sorting, SpeedOrderOfMeasuredFailedAndUntested) {
    ModelFixture f;
    for (int latency : {-2, -1, 2500, 120}) f.Add("1.1.1.1", "80")->latency = latency;
    QuickSortByColumn(f.list.master, 4, 256);
    std::vector<int> order;
    for (const CProxyRecord* r : f.list.master) order.push_back(r->latency);
    EXPECT_EQ(order, (std::vector<int>{120, 2500, -1, -2}));
}

TEST(Sorting, AddressAndPortColumns) {
    ModelFixture f;
    for (const char* ip : {"10.0.0.2", "9.255.255.255", "10.0.0.10", "200.1.1.1", "10.0.0.1", "1.2.3.4", "10.0.1.0"})
        f.Add(ip, "80");
    f.model.SortByColumn(1, true);
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"1.2.3.4:80", "9.255.255.255:80", "10.0.0.1:80", "10.0.0.2:80",
                                                       "10.0.0.10:80", "10.0.1.0:80", "200.1.1.1:80"}));
    f.list.Clear();
    for (const char* port : {"8080", "80", "3128", "443", "1080", "8", "65535"}) f.Add("1.1.1.1", port);
    f.model.SortByColumn(2, false);
    // Ports compare as numbers, so 8 comes before 80 and 65535 last.
    EXPECT_EQ(Keys(f.list.master, 2), (std::vector<uint32_t>{8, 80, 443, 1080, 3128, 8080, 65535}));
}

// The list's quicksort as users have always seen it order ties, written
// plainly (recursive, no guard against equal keys).
void ReferenceQuickSort(std::vector<CProxyRecord*>& a, int64_t lo, int64_t hi, int column) {
    auto key = [&](int64_t i) { return a[static_cast<size_t>(i)]->SortKey(column, 256); };
    while (lo < hi) {
        // Only ranges of seven or more records take the median of the keys at lo, mid and hi and
        // swap it to lo; shorter ones pivot on lo as it stands.
        if (hi - lo >= 6) {
            const int64_t mid = lo + (hi - lo) / 2;
            int64_t median = lo;
            if (key(lo) > key(mid) && key(lo) > key(hi)) median = key(mid) > key(hi) ? mid : hi;
            else if (key(lo) <= key(mid) && key(lo) < key(hi)) median = key(mid) >= key(hi) ? hi : mid;
            std::swap(a[static_cast<size_t>(lo)], a[static_cast<size_t>(median)]);
        }
        // The pivot leaves a hole at lo that the two scans fill alternately from the right and the
        // left until i meets j, where the pivot goes back.
        CProxyRecord* pivot = a[static_cast<size_t>(lo)];
        const uint32_t p = pivot->SortKey(column, 256);
        int64_t i = lo, j = hi;
        // A key equal to the pivot stops neither scan, so it stays on the side where it started;
        // this is the tie order the test pins down.
        while (i < j) {
            while (i < j && key(j) >= p) --j;
            a[static_cast<size_t>(i)] = a[static_cast<size_t>(j)];
            while (i < j && key(i) <= p) ++i;
            a[static_cast<size_t>(j)] = a[static_cast<size_t>(i)];
        }
        a[static_cast<size_t>(i)] = pivot;
        // Recurses into the left part and loops on the right one.
        ReferenceQuickSort(a, lo, i - 1, column);
        lo = i + 1;
    }
}

// Ties keep the order the partition gives them: ports of a usual list
// repeat a lot.
TEST(Sorting, QuickSortOrdersTiesLikeThePartition) {
    // A fixed seed keeps each round the same; 2 to 51 distinct ports give runs of equal keys from
    // long to short.
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::unique_ptr<CProxyRecord>> owned;
        std::vector<CProxyRecord*> records;
        const int distinct = 2 + round;
        for (int i = 0; i < 300; ++i) {
            owned.push_back(std::make_unique<CProxyRecord>());
            owned.back()->SetPort(std::to_string(80 + random() % distinct));
            records.push_back(owned.back().get());
        }
        std::vector<CProxyRecord*> expected(records);
        ReferenceQuickSort(expected, 0, static_cast<int64_t>(expected.size()) - 1, 2);
        QuickSortByColumn(records, 2, 256);
        // Pointers are compared, so the order of equal ports must match too, not just the keys.
        EXPECT_EQ(records, expected) << distinct << " distinct ports";
    }
}

// Long runs of one key (every untested proxy has the same speed key) must
// not make the quicksort quadratic.
TEST(Sorting, QuickSortCopesWithManyEqualKeys) {
    std::vector<std::unique_ptr<CProxyRecord>> owned;
    std::vector<CProxyRecord*> records;
    std::mt19937 random(7);
    for (int i = 0; i < 300000; ++i) {
        owned.push_back(std::make_unique<CProxyRecord>());
        // About eight in ten records get the failed speed key 4294967294, all sharing it.
        owned.back()->latency = (random() % 10 < 8) ? -1 : static_cast<int>(random() % 5000);
        records.push_back(owned.back().get());
    }
    QuickSortByColumn(records, 4, 256);
    const std::vector<uint32_t> keys = Keys(records, 4);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Still the same records, each once.
    std::vector<CProxyRecord*> after(records);
    std::vector<CProxyRecord*> before;
    for (auto& p : owned) before.push_back(p.get());
    std::sort(after.begin(), after.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(after, before);
}

TEST(Sorting, ShortListsNeedNoSort) {
    // Lists of zero and one record log that no sort is needed, and ShowAllRefresh logs the same
    // line again.
    for (int n : {0, 1}) {
        ModelFixture f;
        if (n) f.Add("1.1.1.1", "80");
        f.model.SortByColumn(1, true);
        EXPECT_EQ(f.ui.LogText(), "The list need not to be sorted.\r\n");
        f.model.ShowAllRefresh();
        EXPECT_EQ(f.ui.LogText(), "The list need not to be sorted.\r\nThe list need not to be sorted.\r\n");
    }
}

TEST(Sorting, HeaderClickRefusedWhileBusyAndOtherColumnsStay) {
    ModelFixture f;
    f.Add("2.2.2.2", "80");
    f.Add("1.1.1.1", "80");
    // While the host is busy a header click only shows a message and the order stays.
    f.host.busy = true;
    f.model.SortByHeader(1);
    EXPECT_EQ(f.ui.Messages(), (std::vector<std::string>{"You can't sort the proxy list now."}));
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"2.2.2.2:80", "1.1.1.1:80"}));
    f.host.busy = false;
    // A click on header 7 reorders nothing and logs nothing.
    f.model.SortByHeader(7);
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"2.2.2.2:80", "1.1.1.1:80"}));
    EXPECT_EQ(f.ui.LogText(), "");
    f.model.SortByHeader(1);
    EXPECT_EQ(f.Addresses(), (std::vector<std::string>{"1.1.1.1:80", "2.2.2.2:80"}));
}

}  // namespace
