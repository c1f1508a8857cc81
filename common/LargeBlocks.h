#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace common {

// Memory for large blocks (a whole talk table read, an archive written), mapped on its own and asked
// for in huge pages where the system offers them. The first touch of freshly mapped memory costs a
// page fault per small page; a run that reads, edits and writes a file of tens of MiB otherwise spends
// more time in those faults than in its work. Smaller blocks stay with malloc.
namespace largeblocks {

// Blocks of at least this size are worth a mapping of their own.
inline constexpr size_t kThreshold = size_t{2} << 20;
// Huge pages are this size and this aligned.
inline constexpr size_t kHugePage = size_t{2} << 20;

// A block of at least `size` bytes (size >= kThreshold), or null when none can be mapped or too many
// are live: the caller then takes the memory elsewhere.
void* Allocate(size_t size) noexcept;
// True when `block` came from Allocate and is not yet released.
bool Owns(const void* block) noexcept;
// Unmaps a block that Owns; false, and nothing done, for any other pointer.
bool Release(void* block) noexcept;

} // namespace largeblocks

// An allocator for a container that holds large blocks on purpose (a talk table's entry nodes): a
// block of kThreshold bytes or more is mapped on its own, in huge pages where the system offers
// them; a smaller one, or one that cannot be mapped, comes from operator new. Used by the few
// containers that need it, never process-wide.
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;

  LargeBlockAllocator() noexcept = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>& /*other*/) noexcept {}

  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = count * sizeof(T);
    if (bytes >= largeblocks::kThreshold) {
      if (void* block = largeblocks::Allocate(bytes)) return static_cast<T*>(block);
    }
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* block, size_t /*count*/) noexcept {
    if (!largeblocks::Release(block)) ::operator delete(block);
  }

  template <typename U>
  bool operator==(const LargeBlockAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

} // namespace common
