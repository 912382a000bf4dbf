// Prefaulting the top of glibc's heap: grow it by the padding asked for, then populate the pages.
#include "heap_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace x11 {

void prefaultHeap(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE) && !defined(__SANITIZE_ADDRESS__)
  if (bytes == 0 || bytes > (64u << 20)) return;
  // Blocks this size must come from the heap rather than mmap, and the heap must keep the
  // padding when it is trimmed, or the populated pages would go straight back to the kernel.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, static_cast<int>(bytes));
  // A block just larger than the free top makes malloc extend the heap by it plus the padding;
  // freed, it returns to the top, whose start is where the next allocations will be carved.
  std::size_t freeTop = mallinfo2().keepcost;
  void* block = std::malloc(freeTop + 64);
  if (!block) return;
  auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  auto end = std::min(start + bytes, reinterpret_cast<std::uintptr_t>(sbrk(0)));
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  std::free(block);
#else
  (void)bytes;
#endif
}

}  // namespace x11
