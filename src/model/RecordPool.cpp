#include "model/RecordPool.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace record_pool {
namespace {

// Large enough that the general allocator maps each block on its own and
// hands it back whole.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

struct Pool {
    std::mutex lock;
    std::size_t slotSize = 0;
    // The slots given back, as addresses: taking one reads nothing from
    // the slot itself, so a list made from slots freed all over the blocks
    // does not wait on memory slot after slot.  Its room covers every slot
    // of the blocks, so giving back never allocates.
    std::vector<void*> free;
    char* unused = nullptr;  // the untouched rest of the newest block
    char* unusedEnd = nullptr;
    std::vector<void*> blocks;
    std::size_t live = 0;
};

// Never destroyed: records owned by objects of static lifetime are given
// back after every destructor of this file would have run.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

// The slots of this thread's Batch, the next one last; null when none lives.
thread_local std::vector<void*>* batchSlots = nullptr;

std::size_t SlotSize(std::size_t size) {
    const std::size_t align = alignof(void*);
    return (std::max(size, align) + align - 1) / align * align;
}

// One slot, with the pool's lock held.
void* TakeLocked(Pool& pool, std::size_t size) {
    if (pool.slotSize == 0) pool.slotSize = SlotSize(size);
    if (SlotSize(size) != pool.slotSize) throw std::bad_alloc();
    if (!pool.free.empty()) {
        void* slot = pool.free.back();
        pool.free.pop_back();
        ++pool.live;
        return slot;
    }
    if (static_cast<std::size_t>(pool.unusedEnd - pool.unused) < pool.slotSize) {
        const std::size_t slots = (pool.blocks.size() + 1) * (kBlockBytes / pool.slotSize);
        if (pool.free.capacity() < slots) pool.free.reserve(std::max(slots, 2 * pool.free.capacity()));
        pool.blocks.reserve(pool.blocks.size() + 1);
        void* block = std::malloc(kBlockBytes);
        if (!block) throw std::bad_alloc();
        pool.blocks.push_back(block);
        pool.unused = static_cast<char*>(block);
        pool.unusedEnd = pool.unused + kBlockBytes;
    }
    void* slot = pool.unused;
    pool.unused += pool.slotSize;
    ++pool.live;
    return slot;
}

// A slot given back, with the pool's lock held.
void GiveLocked(Pool& pool, void* slot) noexcept {
    if (--pool.live == 0) {
        // A list emptied or closed: nothing points into the blocks any more.
        for (void* block : pool.blocks) std::free(block);
        std::vector<void*>().swap(pool.blocks);
        std::vector<void*>().swap(pool.free);
        pool.unused = pool.unusedEnd = nullptr;
        return;
    }
    pool.free.push_back(slot);
}

}  // namespace

void* Take(std::size_t size) {
    if (batchSlots && !batchSlots->empty()) {
        void* slot = batchSlots->back();
        batchSlots->pop_back();
        return slot;
    }
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    return TakeLocked(pool, size);
}

void Give(void* slot) noexcept {
    if (!slot) return;
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    GiveLocked(pool, slot);
}

Batch::Batch(std::size_t size, std::size_t count) : outer_(batchSlots) {
    try {
        slots_.reserve(count);
        Pool& pool = ThePool();
        std::lock_guard guard(pool.lock);
        while (slots_.size() < count) slots_.push_back(TakeLocked(pool, size));
    } catch (const std::bad_alloc&) {
        // Fewer slots ahead: Take asks the pool for the rest, and fails there.
    }
    // Handed out from the back, in the order they were taken.
    std::reverse(slots_.begin(), slots_.end());
    batchSlots = &slots_;
}

Batch::~Batch() {
    batchSlots = outer_;
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    for (void* slot : slots_) GiveLocked(pool, slot);
}

std::size_t Live() {
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    return pool.live;
}

}  // namespace record_pool
