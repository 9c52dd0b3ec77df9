// Memory for the bulk storage of large sheets: the cell records and the index leaves.
//
// Loading a million cells touches some 60 MB of fresh memory. In 4 KiB pages that is tens of
// thousands of page faults, each costing far more than the work on the cell itself, so storage
// that has grown large comes in blocks of 2 MiB, aligned to their size and mapped apart from the
// heap, that the kernel may back with one huge page each. Where that is not available a block is
// ordinary aligned memory.
#pragma once

#include <cstddef>

namespace cellora {

inline constexpr size_t kLargeBlockSize = size_t{2} << 20;

// A block of kLargeBlockSize bytes aligned to kLargeBlockSize. Throws std::bad_alloc.
void* AllocateLargeBlock();
// Returns a block from AllocateLargeBlock.
void FreeLargeBlock(void* block);
// Bytes of all blocks currently allocated, for memory statistics (the heap's own figures do not
// include them).
size_t LargeBlockBytesInUse();

// Asks for huge pages in the aligned 2 MiB stretches of a big buffer from elsewhere (a reserved
// output string) before it is first written. Only advice: nothing changes for the owner.
void AdviseLargePages(void* data, size_t bytes);

}  // namespace cellora
