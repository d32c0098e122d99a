#include "model/ListJoin.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kStatusColumn = 0;
constexpr uint32_t kStatusKeys = 5;

// The record's key in the standard order, as the status sort files it.
uint8_t StatusKey(const CProxyRecord& record) {
    return static_cast<uint8_t>(std::clamp<uint32_t>(record.SortKey(kStatusColumn, 0), 1, kStatusKeys));
}

using KeyCounts = std::array<size_t, kStatusKeys + 1>;

}  // namespace

CListJoin::CListJoin(ImportBatch batch) : batch_(std::move(batch)) {}

bool CListJoin::NoteList(const CProxyList& list, const TestItems& items) {
    if (!listCopied_) {
        items_ = items;
        earlier_ = list.master;
        earlierKeys_.resize(earlier_.size());
        listCopied_ = true;
    }
    const size_t end = std::min(earlier_.size(), done_ + kSlice);
    for (; done_ < end; ++done_) {
        PrefetchAhead(earlier_, done_);
        earlierKeys_[done_] = StatusKey(*earlier_[done_]);
    }
    if (done_ < earlier_.size()) return false;
    done_ = 0;
    return true;
}

void CListJoin::Arrange() {
    const auto& added = batch_.records;
    std::vector<uint8_t> addedKeys(added.size());
    KeyCounts earlierCount{};
    KeyCounts addedCount{};
    for (uint8_t key : earlierKeys_) ++earlierCount[key];
    for (size_t i = 0; i < added.size(); ++i) ++addedCount[addedKeys[i] = StatusKey(*added[i])];

    // Where each key's records start: in the joined list, where the earlier
    // ones of that key go and the new ones after them; among the earlier
    // records alone, for the order Earlier() gives.
    KeyCounts nextEarlier{};
    KeyCounts nextAdded{};
    KeyCounts nextAmongEarlier{};
    size_t at = 0;
    size_t atAmongEarlier = 0;
    for (uint32_t key = 1; key <= kStatusKeys; ++key) {
        nextEarlier[key] = at;
        nextAdded[key] = at + earlierCount[key];
        at += earlierCount[key] + addedCount[key];
        nextAmongEarlier[key] = atAmongEarlier;
        atAmongEarlier += earlierCount[key];
    }

    master_.resize(earlier_.size() + added.size());
    std::vector<CProxyRecord*> earlierSorted(earlier_.size());
    earlierPositions_.resize(earlier_.size());
    for (size_t i = 0; i < earlier_.size(); ++i) {
        const uint8_t key = earlierKeys_[i];
        const size_t position = nextEarlier[key]++;
        const size_t rank = nextAmongEarlier[key]++;
        master_[position] = earlier_[i];
        earlierSorted[rank] = earlier_[i];
        earlierPositions_[rank] = static_cast<uint32_t>(position);
    }
    earlier_.swap(earlierSorted);
    std::vector<uint8_t>().swap(earlierKeys_);

    // The new records are this thread's until Finish: they are numbered and
    // checked here, as the show-all refresh and the list-changed check would.
    for (size_t i = 0; i < added.size(); ++i) {
        CProxyRecord* record = added[i].get();
        const size_t position = nextAdded[addedKeys[i]]++;
        master_[position] = record;
        record->index = static_cast<uint32_t>(position);
        record->index2 = static_cast<uint32_t>(position);
        Count(*record, addedWorking_, addedAnonymous_);
    }
    view_ = master_;
}

bool CListJoin::NumberEarlier() {
    const size_t end = std::min(earlier_.size(), done_ + kSlice);
    for (; done_ < end; ++done_) {
        PrefetchAhead(earlier_, done_);
        CProxyRecord* record = earlier_[done_];
        record->index = earlierPositions_[done_];
        record->index2 = earlierPositions_[done_];
        Count(*record, earlierWorking_, earlierAnonymous_);
    }
    return done_ == earlier_.size();
}

void CListJoin::Count(CProxyRecord& record, int& working, int& anonymous) const {
    if (record.Evaluate(items_)) ++working;
    if (record.anonymity == 1 || record.anonymity == 2) ++anonymous;
}

int CListJoin::Finish(CProxyList& list) {
    // The master list owns the new records from here on.
    for (auto& record : batch_.records) record.release();
    list.master.swap(master_);
    list.view.swap(view_);
    return static_cast<int>(batch_.records.size());
}
