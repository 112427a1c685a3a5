// The heap: blocks that can run out, which stops the program (203).
#pragma once
#include <cstddef>
#include "platform/pc/run_error.hpp"

void* GetMem(size_t size, CallSite site);
void FreeMem(void* block, size_t size);
// Bytes the heap may still hand out; unlimited by default (tests shrink it).
void SetHeapLimit(size_t bytes);
size_t HeapInUse();
void ResetHeap();
