#include "common/LargeBlocks.h"

#include <array>
#include <cstdint>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace common::largeblocks {

namespace {

// Live large blocks are few (a file's bytes, its parsed form, its new bytes); past this many, blocks
// come from malloc again.
constexpr size_t kMaxLiveBlocks = 64;

struct TBlock {
  void* start = nullptr;
  size_t size = 0;
};

std::mutex blocksMutex;
std::array<TBlock, kMaxLiveBlocks> live{};

// A block's tail beyond its last whole huge page takes one more huge page when it fills at least a
// quarter of one, else small pages: a block just over a huge page does not hold two, and a tail of
// many small pages does not fault in each (a small page's first touch costs about as much as a whole
// huge page's on some systems).
constexpr size_t kSmallPage = size_t{4} << 10;
size_t MappedSize(size_t size) noexcept {
  const size_t tail = size & (kHugePage - 1);
  if (tail >= kHugePage / 4) return (size + kHugePage - 1) & ~(kHugePage - 1);
  return (size + kSmallPage - 1) & ~(kSmallPage - 1);
}

bool OnHugePageBoundary(const void* block) noexcept {
  return (reinterpret_cast<std::uintptr_t>(block) & (kHugePage - 1)) == 0;
}

#if defined(__linux__)
// A mapping of `size` bytes (a multiple of kSmallPage) starting on a huge-page boundary, so that all of
// it can be served by huge pages.
void* MapAligned(size_t size) noexcept {
  const size_t padded = size + kHugePage;
  void* raw = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (base + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (start > base) ::munmap(raw, start - base);
  if (const std::uintptr_t end = base + padded; end > start + size) {
    ::munmap(reinterpret_cast<void*>(start + size), end - (start + size));
  }
  void* block = reinterpret_cast<void*>(start);
  ::madvise(block, size, MADV_HUGEPAGE); // a hint: without huge pages the block still works
  return block;
}

void Unmap(void* block, size_t size) noexcept { ::munmap(block, size); }
#else
void* MapAligned(size_t) noexcept { return nullptr; }
void Unmap(void*, size_t) noexcept {}
#endif

} // namespace

void* Allocate(size_t size) noexcept {
  if (size < kThreshold || size > SIZE_MAX - 2 * kHugePage) return nullptr;
  const size_t rounded = MappedSize(size);
  std::lock_guard<std::mutex> guard(blocksMutex);
  for (TBlock& slot : live) {
    if (slot.start != nullptr) continue;
    void* block = MapAligned(rounded);
    if (block != nullptr) slot = {block, rounded};
    return block;
  }
  return nullptr;
}

bool Owns(const void* block) noexcept {
  if (block == nullptr || !OnHugePageBoundary(block)) return false;
  std::lock_guard<std::mutex> guard(blocksMutex);
  for (const TBlock& slot : live) {
    if (slot.start == block) return true;
  }
  return false;
}

bool Release(void* block) noexcept {
  if (block == nullptr || !OnHugePageBoundary(block)) return false;
  std::lock_guard<std::mutex> guard(blocksMutex);
  for (TBlock& slot : live) {
    if (slot.start != block) continue;
    Unmap(slot.start, slot.size);
    slot = {};
    return true;
  }
  return false;
}

} // namespace common::largeblocks
