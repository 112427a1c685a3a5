/*
 * Wraps malloc and free with a running byte count held against an adjustable limit.
 */
#include "platform/pc/heap.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "platform/pc/stop.hpp"

namespace {
size_t limit = std::numeric_limits<size_t>::max();
size_t inUse = 0;
// Blocks handed out, so that a reset can give back what a stop left held.
std::vector<void*> blocks;
}  // namespace

void* GetMem(size_t size, CallSite site) {
    // Testing inUse first keeps the subtraction from wrapping once the limit is set below it; with
    // limit 100 and 60 in use, 40 bytes pass, 41 fail.
    void* block = inUse <= limit && size <= limit - inUse ? std::malloc(size) : nullptr;
    if (!block) {
        TellStopCause("no memory for " + std::to_string(size) + " bytes");
        RunError(kErrOutOfMemory, site);
    }
    inUse += size;
    blocks.push_back(block);
    return block;
}

void FreeMem(void* block, size_t size) {
    if (!block) return;
    std::erase(blocks, block);
    std::free(block);
    // Needs the size given to GetMem, or the count drifts.
    inUse -= size;
}

void SetHeapLimit(size_t bytes) { limit = bytes; }
size_t HeapInUse() { return inUse; }

// Pointers still held dangle afterwards.
void ResetHeap() {
    for (void* block : blocks) std::free(block);
    blocks.clear();
    limit = std::numeric_limits<size_t>::max();
    inUse = 0;
}
