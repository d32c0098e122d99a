#include <charconv>
#include <cstdlib>
#include <cstring>

#include "model/DangerousRanges.h"
#include "model/ListModel.h"
#include "platform/UserInterface.h"

namespace {

// The identity of a record, "ip:port" and its kind, formed without
// allocating: the same address of two kinds is two proxies.
struct AddressKey {
    explicit AddressKey(const CProxyRecord& r) {
        size_t ip = strnlen(r.ip, sizeof r.ip);
        size_t port = strnlen(r.port, sizeof r.port);
        std::memcpy(text, r.ip, ip);
        text[ip] = ':';
        std::memcpy(text + ip + 1, r.port, port);
        text[ip + 1 + port] = static_cast<char>(r.kind);
        length = ip + 2 + port;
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

// The set of address texts seen so far: positions in the walked list, with
// a part of each text's hash to spare most comparisons.
class AddressSet {
public:
    AddressSet(const std::vector<CProxyRecord*>& records) : records_(records) {
        size_t capacity = 16;
        while (capacity < records.size() + records.size() / 2) capacity <<= 1;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
    }
    // Adds the address of records[i], whose key hashes to hash; false when
    // an equal address is present.
    bool Insert(size_t i, uint64_t hash) {
        const uint32_t tag = static_cast<uint32_t>(hash >> 32);
        for (size_t s = hash & mask_;; s = (s + 1) & mask_) {
            Slot& slot = slots_[s];
            if (slot.position == 0) {
                slot = Slot{tag, static_cast<uint32_t>(i + 1)};
                return true;
            }
            if (slot.tag == tag &&
                AddressKey(*records_[slot.position - 1]).View() == AddressKey(*records_[i]).View())
                return false;
        }
    }
    // The table is far larger than the caches: fetch a slot before it is needed.
    void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

private:
    struct Slot {
        uint32_t tag = 0;
        uint32_t position = 0;  // 1 + position in the list; 0 = free
    };
    const std::vector<CProxyRecord*>& records_;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

// 080 and 80 name the same port: the text becomes the decimal value, kept
// within 16 bits the way the C remainder does.
void NormalisePort(CProxyRecord& record) {
    const int value = std::atoi(record.port) % 65536;
    char text[8];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    const std::string_view normal(text, static_cast<size_t>(end - text));
    if (normal != std::string_view(record.port, strnlen(record.port, sizeof record.port))) record.SetPort(normal);
}

}  // namespace

void CListModel::RemoveDuplicates() {
    const size_t before = list_.master.size();
    std::vector<CProxyRecord*> all;
    all.swap(list_.master);
    list_.master.reserve(all.size());
    std::vector<uint64_t> hashes(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        PrefetchAhead(all, i);
        NormalisePort(*all[i]);
        hashes[i] = AddressKey(*all[i]).Hash();
    }
    AddressSet seen(all);
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i + kAhead < all.size()) seen.Prefetch(hashes[i + kAhead]);
        if (seen.Insert(i, hashes[i])) {
            list_.master.push_back(all[i]);
        } else {
            delete all[i];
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
