#include "model/ProxyList.h"

CProxyList::~CProxyList() { Clear(); }

CProxyRecord* CProxyList::Append(std::unique_ptr<CProxyRecord> record) {
    master.push_back(record.release());
    return master.back();
}

void CProxyList::Clear() {
    view.clear();
    queue.clear();
    exportList.clear();
    for (CProxyRecord* record : master) delete record;
    master.clear();
}

std::vector<std::unique_ptr<CProxyRecord>> CProxyList::TakeAll() {
    view.clear();
    queue.clear();
    exportList.clear();
    std::vector<std::unique_ptr<CProxyRecord>> records;
    records.reserve(master.size());
    for (CProxyRecord* record : master) records.emplace_back(record);
    master.clear();
    return records;
}

void CProxyList::Recount(const TestItems& items) {
    int w = 0;
    int a = 0;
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
