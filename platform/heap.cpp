/*
 * Counts the bytes handed out against a settable limit; the block's size is not stored, so FreeMem
 * must be given the size that GetMem was.
 */
#include "platform/heap.hpp"

#include <cstdlib>
#include <limits>

#include "platform/dos_file.hpp"

namespace {
size_t limit = std::numeric_limits<size_t>::max();
size_t inUse = 0;
}  // namespace

void* GetMem(size_t size, CallSite site) {
    // Compared with what is left, since inUse + size could wrap on a huge request. With a limit of
    // 100 and 60 in use, 41 is refused.
    void* block = size <= limit - inUse ? std::malloc(size) : nullptr;
    if (!block) RunError(kErrOutOfMemory, site);
    inUse += size;
    return block;
}

void FreeMem(void* block, size_t size) {
    if (!block) return;
    std::free(block);
    inUse -= size;
}

void SetHeapLimit(size_t bytes) { limit = bytes; }
size_t HeapInUse() { return inUse; }

void ResetHeap() {
    limit = std::numeric_limits<size_t>::max();
    inUse = 0;
}
