#include "model/RecordPool.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace record_pool {
namespace {

// Large enough that the general allocator maps each block on its own and
// hands it back whole.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

struct FreeSlot {
    FreeSlot* next;
};

struct Pool {
    std::mutex lock;
    std::size_t slotSize = 0;
    FreeSlot* free = nullptr;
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

std::size_t SlotSize(std::size_t size) {
    const std::size_t align = alignof(FreeSlot);
    const std::size_t atLeast = size < sizeof(FreeSlot) ? sizeof(FreeSlot) : size;
    return (atLeast + align - 1) / align * align;
}

}  // namespace

void* Take(std::size_t size) {
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    if (pool.slotSize == 0) pool.slotSize = SlotSize(size);
    if (SlotSize(size) != pool.slotSize) throw std::bad_alloc();
    ++pool.live;
    if (FreeSlot* slot = pool.free) {
        pool.free = slot->next;
        return slot;
    }
    if (static_cast<std::size_t>(pool.unusedEnd - pool.unused) < pool.slotSize) {
        void* block = std::malloc(kBlockBytes);
        if (!block) {
            --pool.live;
            throw std::bad_alloc();
        }
        pool.blocks.push_back(block);
        pool.unused = static_cast<char*>(block);
        pool.unusedEnd = pool.unused + kBlockBytes;
    }
    void* slot = pool.unused;
    pool.unused += pool.slotSize;
    return slot;
}

void Give(void* slot) noexcept {
    if (!slot) return;
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    if (--pool.live == 0) {
        // A list emptied or closed: nothing points into the blocks any more.
        for (void* block : pool.blocks) std::free(block);
        std::vector<void*>().swap(pool.blocks);
        pool.free = nullptr;
        pool.unused = pool.unusedEnd = nullptr;
        return;
    }
    pool.free = new (slot) FreeSlot{pool.free};
}

std::size_t Live() {
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    return pool.live;
}

}  // namespace record_pool
