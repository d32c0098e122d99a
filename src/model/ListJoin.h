#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/ListModel.h"
#include "settings/TestItems.h"

// A downloaded batch joined to the list in the standard order (by status)
// while the window thread never works for long at a time.  The result is
// what appending the batch and the show-all refresh give: a stable order by
// status in which, for each status, the records listed before come first
// and the new ones follow in their own order.
//
// The steps alternate between the two threads:
//   1. constructor (download thread): takes the batch, which only this
//      thread has seen;
//   2. NoteList (window thread, called until it returns true): a copy of the
//      master list and the status keys of its records, a slice per call;
//   3. Arrange (download thread): merges both into the new master and view
//      lists, numbers the new records and checks them;
//   4. NumberEarlier (window thread, until true): the records listed before
//      get their places in the joined list and are checked and counted, a
//      slice per call;
//   5. Finish (window thread): swaps the lists in and gives the master list
//      the new records.
// Between 2 and 5 the list must not gain or lose records; the busy state of
// the download sees to that.  Between the calls the window thread goes on:
// a status that switching changes meanwhile is one the order does not yet
// follow, as after any refresh, and a record's number may already be its
// place in the joined list (a lookup by number checks the row it finds).
// The counts stay right: whether a record works does not depend on its
// status, and neither tests nor settings change during a download.
// When step 5 never runs (the window closed), the batch's records go with
// this object.
class CListJoin {
public:
    // Records handled by one call on the window thread: a few milliseconds
    // of its time even when the machine is busy, so that the window's loop
    // never waits long behind a slice.
    static constexpr size_t kSlice = size_t{1} << 16;

    explicit CListJoin(ImportBatch batch);

    bool NoteList(const CProxyList& list, const TestItems& items);
    void Arrange();
    bool NumberEarlier();
    // Returns the number of records added.
    int Finish(CProxyList& list);

    // After NumberEarlier: the records listed before, in their new order,
    // and the Working and Anonymous counts of the joined list.  What is left
    // of the list-changed check need only look at these records.
    const std::vector<CProxyRecord*>& Earlier() const { return earlier_; }
    int Working() const { return earlierWorking_ + addedWorking_; }
    int Anonymous() const { return earlierAnonymous_ + addedAnonymous_; }

private:
    // The list-changed check of one record: its status follows its results
    // (unless switching holds it), and it adds to the counts.
    void Count(CProxyRecord& record, int& working, int& anonymous) const;

    ImportBatch batch_;
    TestItems items_;
    bool listCopied_ = false;
    size_t done_ = 0;  // records of the current window-thread step handled
    std::vector<CProxyRecord*> earlier_;
    std::vector<uint8_t> earlierKeys_;
    std::vector<uint32_t> earlierPositions_;
    std::vector<CProxyRecord*> master_;
    std::vector<CProxyRecord*> view_;
    int earlierWorking_ = 0;
    int earlierAnonymous_ = 0;
    int addedWorking_ = 0;
    int addedAnonymous_ = 0;
};
