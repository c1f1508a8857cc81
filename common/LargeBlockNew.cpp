// The programs' global operator new and delete: large blocks from common::largeblocks, the rest from
// malloc, whose heap is populated as it grows. Linked into the programs only, and left out of sanitizer builds, whose
// own operator new checks every allocation.

#include "common/LargeBlocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KESTRUN_KEEP_SYSTEM_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUN_KEEP_SYSTEM_NEW 1
#endif
#endif

#if !defined(KESTRUN_KEEP_SYSTEM_NEW)

namespace {

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// A page of fresh memory costs a fault on its first touch, which on some systems (virtual machines
// above all) costs more than the work done in it; asking for a whole range at once costs a fraction of
// that. So the heap grows in steps of a few MiB, each step is populated in one call, and freed memory is
// kept for reuse instead of being given back and faulted in again.
class HeapGrowth {
public:
  HeapGrowth() {
    mallopt(M_TOP_PAD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Blocks below the large-block size come from the heap, where freed memory is reused.
    mallopt(M_MMAP_THRESHOLD, 2 << 20);
    populated_ = Top();
  }

  // Populates what the heap gained since the last call; after a trim, only notes the lower top.
  void Populate() noexcept {
    char* const top = Top();
    char* from = populated_.load(std::memory_order_relaxed);
    // Lower after a trim, so that the memory it gave back is populated again when the heap regrows.
    if (top == from || !populated_.compare_exchange_strong(from, top, std::memory_order_relaxed) || top < from) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(top);
    // Hints, both: a system without them faults the pages in one by one, as before. Whole huge pages
    // of the new part cost far less to populate than the same memory in small pages.
    constexpr uintptr_t kHuge = common::largeblocks::kHugePage;
    const uintptr_t hugeStart = (start + kHuge - 1) & ~(kHuge - 1);
    if (const uintptr_t hugeEnd = end & ~(kHuge - 1); hugeEnd > hugeStart) {
      madvise(reinterpret_cast<void*>(hugeStart), hugeEnd - hugeStart, MADV_HUGEPAGE);
    }
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  }

private:
  static char* Top() noexcept { return static_cast<char*>(sbrk(0)); }
  std::atomic<char*> populated_{nullptr};
};

void PopulateHeapGrowth() noexcept {
  static HeapGrowth growth;
  growth.Populate();
}
#else
void PopulateHeapGrowth() noexcept {}
#endif

} // namespace

void* operator new(std::size_t size) {
  if (void* block = common::largeblocks::Allocate(size)) return block;
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    PopulateHeapGrowth();
    return block;
  }
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void* block) noexcept {
  if (!common::largeblocks::Release(block)) std::free(block);
}

void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }

#endif
