/*
 * Hands out 2 MiB blocks aligned to their own size and keeps a process-wide count of the bytes
 * handed out. On Linux a block is cut out of an anonymous mapping twice its size and advised for
 * huge pages. Elsewhere it comes from aligned operator new. Each allocation adds kLargeBlockSize
 * to the counter and each free of a non-null block subtracts it, so the figure matches only while
 * every block goes back through FreeLargeBlock.
 */
#include "model/large_blocks.h"

#include <atomic>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace cellora {

namespace {
// Relaxed atomic: blocks may be taken and freed on several threads, and the figure is only read
// for statistics, so it needs no ordering with the memory itself.
std::atomic<size_t> bytesInUse{0};
}  // namespace

#if defined(__linux__)

void* AllocateLargeBlock() {
  // Map one block more than needed and cut the unaligned ends off.
  const size_t span = 2 * kLargeBlockSize;
  void* mem = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<uintptr_t>(mem);
  // Rounds start up to the next block boundary. With the mapping at 0x7f0000100000 and a block
  // size of 0x200000, aligned is 0x7f0000200000, 1 MiB in. Because the span is twice the block
  // size, a whole aligned block always fits before start + span.
  uintptr_t aligned = (start + kLargeBlockSize - 1) & ~uintptr_t{kLargeBlockSize - 1};
  // The head before the boundary is unmapped. When mmap already returned an aligned address there
  // is no head, and the whole spare block is trimmed as tail instead.
  if (aligned > start) ::munmap(mem, aligned - start);
  uintptr_t end = start + span, blockEnd = aligned + kLargeBlockSize;
  // Head and tail always add up to one block size, so exactly kLargeBlockSize stays mapped.
  if (end > blockEnd) ::munmap(reinterpret_cast<void*>(blockEnd), end - blockEnd);
  auto* block = reinterpret_cast<void*>(aligned);
  // Only advice: without transparent huge pages the block is used in small pages.
  ::madvise(block, kLargeBlockSize, MADV_HUGEPAGE);
  bytesInUse.fetch_add(kLargeBlockSize, std::memory_order_relaxed);
  return block;
}

void FreeLargeBlock(void* block) {
  // A null block is ignored and leaves the counter unchanged.
  if (!block) return;
  ::munmap(block, kLargeBlockSize);
  bytesInUse.fetch_sub(kLargeBlockSize, std::memory_order_relaxed);
}

#else

void* AllocateLargeBlock() {
  // Aligned operator new throws std::bad_alloc on failure, as the mmap path does.
  void* block = ::operator new(kLargeBlockSize, std::align_val_t{kLargeBlockSize});
  bytesInUse.fetch_add(kLargeBlockSize, std::memory_order_relaxed);
  return block;
}

void FreeLargeBlock(void* block) {
  if (!block) return;
  ::operator delete(block, std::align_val_t{kLargeBlockSize});
  bytesInUse.fetch_sub(kLargeBlockSize, std::memory_order_relaxed);
}

#endif

size_t LargeBlockBytesInUse() { return bytesInUse.load(std::memory_order_relaxed); }

void AdviseLargePages([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes) {
#if defined(__linux__)
  auto start = reinterpret_cast<uintptr_t>(data);
  // Only whole aligned stretches inside the buffer are advised: first rounds the start up and last
  // rounds the end down. For 3 MiB starting 1 MiB past a boundary, first is the next boundary and
  // last the one after it, so one 2 MiB stretch is advised. A buffer holding no whole stretch
  // gives last <= first, and nothing is done.
  uintptr_t first = (start + kLargeBlockSize - 1) & ~uintptr_t{kLargeBlockSize - 1};
  uintptr_t last = (start + bytes) & ~uintptr_t{kLargeBlockSize - 1};
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace cellora
