#include <cstdlib>
#include <cstring>

#include "model/DangerousRanges.h"
#include "model/ListModel.h"
#include "platform/UserInterface.h"

namespace {

// The address text "ip:port" of a record, formed without allocating.
struct AddressKey {
    explicit AddressKey(const CProxyRecord& r) {
        size_t ip = strnlen(r.ip, sizeof r.ip);
        size_t port = strnlen(r.port, sizeof r.port);
        std::memcpy(text, r.ip, ip);
        text[ip] = ':';
        std::memcpy(text + ip + 1, r.port, port);
        length = ip + 1 + port;
    }
    std::string_view View() const { return std::string_view(text, length); }
    uint64_t Hash() const {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
        return h ^ (h >> 29);
    }
    char text[24];
    size_t length;
};

// The set of address texts seen so far, over the records that were kept.
class AddressSet {
public:
    explicit AddressSet(size_t expected) {
        size_t capacity = 16;
        while (capacity < expected * 2) capacity <<= 1;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
    }
    // Adds the record's address; false when an equal address is present.
    bool Insert(const CProxyRecord* record) {
        const AddressKey key(*record);
        const uint64_t hash = key.Hash();
        for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.record) {
                slot = Slot{hash, record};
                return true;
            }
            if (slot.hash == hash && AddressKey(*slot.record).View() == key.View()) return false;
        }
    }

private:
    struct Slot {
        uint64_t hash = 0;
        const CProxyRecord* record = nullptr;
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

// 080 and 80 name the same port: the text becomes the decimal value, kept
// within 16 bits the way the C remainder does.
void NormalisePort(CProxyRecord& record) {
    const int value = std::atoi(record.port) % 65536;
    record.SetPort(std::to_string(value));
}

}  // namespace

void CListModel::RemoveDuplicates() {
    const size_t before = list_.master.size();
    std::vector<CProxyRecord*> all;
    all.swap(list_.master);
    list_.master.reserve(all.size());
    AddressSet seen(all.size());
    for (CProxyRecord* record : all) {
        NormalisePort(*record);
        if (seen.Insert(record)) {
            list_.master.push_back(record);
        } else {
            delete record;
        }
    }
    ShowAllRefresh();
    if (list_.master.size() < before)
        ui_.Log("Removed " + std::to_string(before - list_.master.size()) + " duplicate proxies from the list.\r\n");
}

void CListModel::DeleteDuplicates() {
    RemoveDuplicates();
    for (size_t i = 0; i < list_.view.size(); ++i) list_.view[i]->index = static_cast<uint32_t>(i);
    host_.RedrawList();
    host_.ListChanged();
}

// Deletes the records whose master-list position is marked and closes the gaps.
void CListModel::DeleteWhere(const std::vector<char>& doomed) {
    std::vector<CProxyRecord*>& master = list_.master;
    size_t kept = 0;
    for (size_t i = 0; i < master.size(); ++i) {
        if (doomed[i]) {
            delete master[i];
        } else {
            master[kept++] = master[i];
        }
    }
    master.resize(kept);
}

void CListModel::DeleteSelected(const RowSelection& selected) {
    if (RefuseWhileBusy()) return;
    std::vector<CProxyRecord*>& master = list_.master;
    std::vector<char> doomed(master.size(), 0);
    int count = 0;
    const size_t rows = std::min(selected.size(), list_.view.size());
    for (size_t row = 0; row < rows; ++row) {
        if (!selected[row]) continue;
        CProxyRecord* record = list_.view[row];
        size_t at = record->index2;
        // index2 is the record's master position since the last refresh.
        if (at >= master.size() || master[at] != record) {
            at = static_cast<size_t>(std::find(master.begin(), master.end(), record) - master.begin());
            if (at == master.size()) continue;
        }
        if (!doomed[at]) {
            doomed[at] = 1;
            ++count;
        }
    }
    if (count == 0) return;
    DeleteWhere(doomed);
    ui_.Log("Removed " + std::to_string(count) + " proxies from the list.\r\n");
    ShowAllRefresh();
}

void CListModel::DeleteTimeouts() {
    std::vector<char> doomed(list_.master.size(), 0);
    int count = 0;
    for (size_t i = 0; i < list_.master.size(); ++i) {
        if (list_.master[i]->status == kStatusBad) {
            doomed[i] = 1;
            ++count;
        }
    }
    DeleteWhere(doomed);
    ui_.Log("Removed " + std::to_string(count) + " timeout proxies from the list.\r\n");
    ShowAllRefresh();
}

void CListModel::DeleteDangerous() {
    CDangerousRanges ranges;
    ranges.Load(paths_.dangerousTable);
    std::vector<char> doomed(list_.master.size(), 0);
    int count = 0;
    for (size_t i = 0; i < list_.master.size(); ++i) {
        if (ranges.IsDangerous(list_.master[i]->ip)) {
            doomed[i] = 1;
            ++count;
        }
    }
    ranges.Release();
    DeleteWhere(doomed);
    ui_.Log("Removed " + std::to_string(count) + " dangerous (FBI/Army) proxies from the list.\r\n");
    ShowAllRefresh();
}

void CListModel::SelectAll(RowSelection& selection, size_t rows) { selection.assign(rows, true); }

void CListModel::ReverseSelection(RowSelection& selection, size_t rows) {
    selection.resize(rows, false);
    selection.flip();
}
