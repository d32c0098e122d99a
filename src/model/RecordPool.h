#pragma once

#include <cstddef>
#include <vector>

// Memory for proxy records.  A list holds up to millions of records of one
// size that come and go together; carving them from large blocks saves the
// general allocator's header and rounding (a sixth of a record) and keeps a
// list's records close together.  Any thread may take and give slots.
namespace record_pool {

// A slot of at least size bytes (every size must be the same), aligned for
// a pointer.  Throws std::bad_alloc when memory runs out.
void* Take(std::size_t size);
// Returns a slot of Take; null is ignored.  When the last slot comes back,
// the blocks go back to the system.
void Give(void* slot) noexcept;
// Slots taken and not given back.
std::size_t Live();

// While one lives, Take on its thread hands out slots taken ahead in one go,
// up to count, without the pool's lock: for a loop that makes a known
// number of records.  The slots it did not hand out go back at its end.
// Batches on one thread nest.
class Batch {
public:
    Batch(std::size_t size, std::size_t count);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    std::vector<void*> slots_;
    std::vector<void*>* outer_;
};

}  // namespace record_pool
