#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/ProxyRecord.h"

// Lists are walked in an order unrelated to where their records lie in
// memory (after any sort); asking for the record a few steps ahead hides
// most of the wait for it on lists of a million records.
inline void PrefetchAhead(const std::vector<CProxyRecord*>& records, size_t i) {
    constexpr size_t kAhead = 8;
    if (i + kAhead < records.size()) {
        const char* p = reinterpret_cast<const char*>(records[i + kAhead]);
        __builtin_prefetch(p);
        __builtin_prefetch(p + 64);
    }
}

// Records taken out of a list: they are freed with this object, or by
// Free, on whichever thread lets them go.
class CTakenRecords {
public:
    CTakenRecords() = default;
    explicit CTakenRecords(std::vector<CProxyRecord*> records) : records_(std::move(records)) {}
    CTakenRecords(CTakenRecords&& other) noexcept : records_(std::exchange(other.records_, {})) {}
    CTakenRecords& operator=(CTakenRecords&& other) noexcept;
    ~CTakenRecords() { Free(); }

    std::size_t size() const { return records_.size(); }
    void Free();

private:
    std::vector<CProxyRecord*> records_;
};

// The lists of the main window.  The master list owns every record; the
// view list, the test queue and the export list share them.  Only the window
// thread changes the lists, and never while a test runs.
class CProxyList {
public:
    CProxyList() = default;
    ~CProxyList();
    CProxyList(const CProxyList&) = delete;
    CProxyList& operator=(const CProxyList&) = delete;

    std::vector<CProxyRecord*> view;
    std::vector<CProxyRecord*> master;
    std::vector<CProxyRecord*> queue;
    std::vector<CProxyRecord*> exportList;

    // End time of the last test run, "%Y-%m-%d %H:%M:%S" local time; empty
    // when no test has run since the list was last empty.
    std::string lastTestTime;

    // Counters shown by the status panel; test workers add to the first two.
    std::atomic<int> working{0};
    std::atomic<int> anonymous{0};
    std::atomic<int> switchCount{0};

    // Appends a new record to the master list, which takes ownership.
    CProxyRecord* Append(std::unique_ptr<CProxyRecord> record);
    // Deletes every record and empties all four lists.
    void Clear();
    // Empties all four lists as Clear does, handing the records to the
    // caller (which may free them on another thread); takes no time however
    // long the list.
    CTakenRecords TakeAll();

    // Working and Anonymous recounted over the view list; Switch set to 0
    // (the switch list's owner counts it again).
    void Recount(const TestItems& items);
};
