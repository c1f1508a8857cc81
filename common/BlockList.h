#pragma once

#include "common/LargeBlocks.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace common {

// A sequence that only grows at its end, kept in blocks of a fixed number of elements: an element
// never moves once added (pointers to it stay valid until Clear), a long sequence costs one
// allocation per block instead of copying itself each time it doubles, and access by position is
// constant-time. A block of 2 MiB or more is mapped on its own in huge pages (LargeBlockAllocator).
template <typename T, size_t BlockSize>
class BlockList {
public:
  static_assert(BlockSize > 0);
  static constexpr size_t kBlockSize = BlockSize;

  // Adds an element at the end and returns it.
  template <typename... Args>
  T& EmplaceBack(Args&&... args) {
    if (blocks_.empty() || blocks_.back().size() == kBlockSize) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlockSize); // never grown past this, so its elements never move
    }
    ++size_;
    return blocks_.back().emplace_back(std::forward<Args>(args)...);
  }

  T& operator[](size_t index) noexcept { return blocks_[index / kBlockSize][index % kBlockSize]; }
  const T& operator[](size_t index) const noexcept { return blocks_[index / kBlockSize][index % kBlockSize]; }
  size_t Size() const noexcept { return size_; }
  bool Empty() const noexcept { return size_ == 0; }

  // Removes every element and gives their memory back.
  void Clear() noexcept {
    std::vector<Block>().swap(blocks_);
    size_ = 0;
  }

  // Visits every element in order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const Block& block : blocks_) {
      for (const T& element : block) visit(element);
    }
  }

private:
  using Block = std::vector<T, LargeBlockAllocator<T>>;
  std::vector<Block> blocks_;
  size_t size_ = 0;
};

} // namespace common
