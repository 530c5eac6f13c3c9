#include "platform/Heap.h"

#include <malloc.h>

namespace hl {
namespace {

// Free memory at the top of a heap up to this size stays there for reuse.
constexpr int kKeptFreeBytes = 64 << 20;
// Blocks up to this size come from the heap, so that freeing them keeps their pages too
// (the largest the C library allows); larger ones are mapped and unmapped on their own.
constexpr int kLargestHeapBlock = 32 << 20;

} // namespace

void LimitHeapArenas(int arenas) {
    if (arenas > 0) {
        ::mallopt(M_ARENA_MAX, arenas);
    }
}

void KeepFreedHeap() {
    ::mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
    ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
}

void ReleaseFreeHeap() {
    ::malloc_trim(0);
}

} // namespace hl
