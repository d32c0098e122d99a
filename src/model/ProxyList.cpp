/*
 * Owns the records of the main window's lists through the master list, and can take them all out
 * at once to be freed now or on another thread.
 */
#include "model/ProxyList.h"

CProxyList::~CProxyList() { Clear(); }

CProxyRecord* CProxyList::Append(std::unique_ptr<CProxyRecord> record) {
    master.push_back(record.release());
    return master.back();
}

CTakenRecords& CTakenRecords::operator=(CTakenRecords&& other) noexcept {
    if (this != &other) {
        Free();
        records_ = std::exchange(other.records_, {});
    }
    return *this;
}

void CTakenRecords::Free() {
    for (CProxyRecord* record : records_) delete record;
    std::vector<CProxyRecord*>().swap(records_);
}

void CProxyList::Clear() { TakeAll().Free(); }

CTakenRecords CProxyList::TakeAll() {
    view.clear();
    queue.clear();
    exportList.clear();
    // The master vector is moved into the taken records; clear leaves master empty whatever state
    // the move left it in.
    CTakenRecords records(std::move(master));
    master.clear();
    return records;
}

void CProxyList::Recount(const TestItems& items) {
    int w = 0;
    int a = 0;
    // Counts over the view list only, so records not in view are not counted.
    for (size_t i = 0; i < view.size(); ++i) {
        PrefetchAhead(view, i);
        CProxyRecord* record = view[i];
        if (record->Evaluate(items)) ++w;
        if (record->anonymity == 1 || record->anonymity == 2) ++a;
    }
    working = w;
    anonymous = a;
    switchCount = 0;
}
