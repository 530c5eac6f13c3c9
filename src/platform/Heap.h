#pragma once

namespace hl {

// Limits the C heap to `arenas` arenas. Set at start-up, before any thread is made: with one
// arena per thread, memory that one worker frees stays in its arena and the next worker's
// rows take fresh pages, so the window's resident size climbs refresh after refresh.
void LimitHeapArenas(int arenas);

// Keeps memory that is freed in the heap for the next allocations instead of handing it back
// to the system at once. A program that frees a large set of rows and makes the next one a
// second later then reuses the same pages: its resident size holds steady at what one round
// needs, and no round pays for faulting its pages in again. Set at start-up.
void KeepFreedHeap();

// Gives the heap's free pages back to the system; done when the program needs much less memory
// than before.
void ReleaseFreeHeap();

} // namespace hl
