#include "model/ListSorting.h"

#include "model/ProxyList.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

struct Keyed {
    uint32_t key;
    CProxyRecord* record;
};

// The quicksort of the list: a hole-moving partition around the median of
// the first, middle and last keys.  Equal keys end where this partition puts
// them, which users see as the order within a tie.
//
// Long runs of equal keys (every untested proxy has the same speed, most
// failed ones too) make this partition quadratic and its recursion as deep as
// the list is long.  A range that is all one key is already in the order the
// partition would leave it.  Beyond a budget of partition work, or of
// recursion depth, the remaining ranges are finished by a stable sort, so a
// million-record list sorts in well under a second instead of hours.  The
// budget (n log2 n plus about a million steps) and the depth limit of 2000
// are reached by a list of only a few thousand records once most of them
// share one key (each partition of a run of k equal keys sheds only its
// pivot, so the run costs about k * k / 2 steps); from there on the order within such a tie is the stable sort's,
// that is, the order the records had before, not the partition's.
class ListQuickSort {
public:
    explicit ListQuickSort(std::vector<Keyed>& items) : a_(items) {
        const int64_t n = static_cast<int64_t>(items.size());
        workLeft_ = n * std::bit_width(static_cast<uint64_t>(n)) + (int64_t{1} << 20);
    }

    void Sort(int64_t lo, int64_t hi, int depth = 0) {
        while (lo < hi) {
            if (AllEqual(lo, hi)) return;
            if (workLeft_ <= 0 || depth > kMaxDepth) {
                std::stable_sort(a_.begin() + lo, a_.begin() + hi + 1,
                                 [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
                return;
            }
            workLeft_ -= hi - lo + 1;
            const int64_t p = Partition(lo, hi);
            Sort(lo, p - 1, depth + 1);
            lo = p + 1;
        }
    }

private:
    static constexpr int kMaxDepth = 2000;

    uint32_t Key(int64_t i) const { return a_[static_cast<size_t>(i)].key; }
    Keyed& At(int64_t i) { return a_[static_cast<size_t>(i)]; }

    bool AllEqual(int64_t lo, int64_t hi) const {
        const uint32_t first = Key(lo);
        for (int64_t i = lo + 1; i <= hi; ++i)
            if (Key(i) != first) return false;
        return true;
    }

    int64_t Partition(int64_t lo, int64_t hi) {
        if (hi - lo >= 6) {
            const int64_t mid = lo + (hi - lo) / 2;
            int64_t median = lo;
            if (Key(lo) > Key(mid) && Key(lo) > Key(hi)) {
                median = Key(mid) > Key(hi) ? mid : hi;
            } else if (Key(lo) <= Key(mid) && Key(lo) < Key(hi)) {
                median = Key(mid) >= Key(hi) ? hi : mid;
            }
            std::swap(At(lo), At(median));
        }
        const Keyed pivot = At(lo);
        const uint32_t p = pivot.key;
        int64_t i = lo;
        int64_t j = hi;
        while (i < j) {
            while (i < j && Key(j) >= p) --j;
            At(i) = At(j);
            while (i < j && Key(i) <= p) ++i;
            At(j) = At(i);
        }
        At(i) = pivot;
        return i;
    }

    std::vector<Keyed>& a_;
    int64_t workLeft_ = 0;
};

}  // namespace

void CountingSortByColumn(std::vector<CProxyRecord*>& records, int column, int countryCount) {
    const uint32_t buckets = CProxyRecord::BucketCount(column, countryCount);
    if (buckets == 0 || records.size() < 2) return;
    std::vector<uint32_t> keys(records.size());
    std::vector<size_t> sums(buckets + 1, 0);
    for (size_t i = 0; i < records.size(); ++i) {
        PrefetchAhead(records, i);
        // Keys outside 1..B do not occur for values a record may hold; a
        // damaged list file must still not write past the buckets.
        keys[i] = std::clamp<uint32_t>(records[i]->SortKey(column, countryCount), 1, buckets);
        ++sums[keys[i]];
    }
    for (uint32_t k = 1; k <= buckets; ++k) sums[k] += sums[k - 1];
    std::vector<CProxyRecord*> sorted(records.size());
    for (size_t i = records.size(); i-- > 0;) sorted[--sums[keys[i]]] = records[i];
    records.swap(sorted);
}

void QuickSortByColumn(std::vector<CProxyRecord*>& records, int column, int countryCount) {
    if (records.size() < 2) return;
    std::vector<Keyed> items(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        PrefetchAhead(records, i);
        items[i] = {records[i]->SortKey(column, countryCount), records[i]};
    }
    ListQuickSort(items).Sort(0, static_cast<int64_t>(items.size()) - 1);
    for (size_t i = 0; i < records.size(); ++i) records[i] = items[i].record;
}

bool SortRecordsByColumn(std::vector<CProxyRecord*>& records, int column, int countryCount) {
    switch (column) {
    case 0:
    case 3:
    case 5:
    case kKindColumn:
        CountingSortByColumn(records, column, countryCount);
        return true;
    case 1:
    case 2:
    case 4:
        QuickSortByColumn(records, column, countryCount);
        return true;
    default:
        return false;
    }
}
