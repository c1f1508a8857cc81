// The programs' global operator new and delete: large blocks from common::largeblocks, the rest from
// malloc. Linked into the programs only, and left out of sanitizer builds, whose own operator new
// checks every allocation.

#include "common/LargeBlocks.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRUN_KEEP_SYSTEM_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUN_KEEP_SYSTEM_NEW 1
#endif
#endif

#if !defined(KESTRUN_KEEP_SYSTEM_NEW)

void* operator new(std::size_t size) {
  if (void* block = common::largeblocks::Allocate(size)) return block;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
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
