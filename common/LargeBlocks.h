#pragma once

#include <cstddef>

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

} // namespace common
