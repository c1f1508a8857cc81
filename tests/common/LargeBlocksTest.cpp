/*
 * These tests take blocks straight from the block functions and through the allocator that a
 * vector can use, and check alignment, ownership and the way back. The supply of live blocks is
 * finite and shared by the whole process, so a test gives back what it took. Otherwise a later
 * test in the same process would find fewer blocks, or none.
 */
#include "common/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

namespace largeblocks = common::largeblocks;

TEST(LargeBlocks, ALargeBlockIsWholeAlignedAndGivenBackOnce) {
  // The sizes are the smallest accepted one, one byte more, which is no multiple of the alignment,
  // and 25 MiB (25 << 20 = 26214400 bytes).
  for (const size_t size : {largeblocks::kThreshold, largeblocks::kThreshold + 1, size_t{25} << 20}) {
    void* block = largeblocks::Allocate(size);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % largeblocks::kThreshold, 0u);
    EXPECT_TRUE(largeblocks::Owns(block));
    std::memset(block, 0xA5, size); // every byte is usable
    EXPECT_EQ(static_cast<unsigned char*>(block)[size - 1], 0xA5);
    EXPECT_TRUE(largeblocks::Release(block));
    EXPECT_FALSE(largeblocks::Owns(block));
    EXPECT_FALSE(largeblocks::Release(block));
  }
}

TEST(LargeBlocks, SmallBlocksAndForeignPointersAreLeftToTheirOwners) {
  EXPECT_EQ(largeblocks::Allocate(largeblocks::kThreshold - 1), nullptr);
  EXPECT_EQ(largeblocks::Allocate(SIZE_MAX), nullptr);
  std::vector<char> other(64);
  EXPECT_FALSE(largeblocks::Owns(other.data()));
  EXPECT_FALSE(largeblocks::Release(other.data()));
  EXPECT_FALSE(largeblocks::Release(nullptr));
}

TEST(LargeBlocks, PastTheLimitOfLiveBlocksTheCallerIsToldToLookElsewhere) {
  std::vector<void*> blocks;
  // The loop ends at the first null, which is never stored. The cap of 1000 only stops it if no
  // limit shows up, and the check below then fails.
  for (void* block = nullptr; blocks.size() < 1000 && (block = largeblocks::Allocate(largeblocks::kThreshold));) {
    blocks.push_back(block);
  }
  EXPECT_LT(blocks.size(), 1000u);
  EXPECT_EQ(largeblocks::Allocate(largeblocks::kThreshold), nullptr);
  for (void* block : blocks) EXPECT_TRUE(largeblocks::Release(block));
  // Releasing must make room again, not just forget the address.
  void* again = largeblocks::Allocate(largeblocks::kThreshold);
  EXPECT_NE(again, nullptr);
  largeblocks::Release(again);
}

// Only the containers that ask for it get mapped blocks, and only for large ones; every block
// goes back where it came from, also when the mappings run out.
TEST(LargeBlockAllocator, MapsLargeBlocksAndTakesTheRestFromOperatorNew) {
  using Bytes = std::vector<char, common::LargeBlockAllocator<char>>;
  Bytes large(largeblocks::kThreshold, 'x');
  Bytes small(100, 'y');
  EXPECT_TRUE(largeblocks::Owns(large.data()));
  EXPECT_FALSE(largeblocks::Owns(small.data()));

  std::vector<void*> taken;
  // `large` still holds its block here. Once this loop has used up the rest, `beyond` can only be
  // filled from the fallback.
  for (void* block = nullptr; (block = largeblocks::Allocate(largeblocks::kThreshold));) taken.push_back(block);
  Bytes beyond(largeblocks::kThreshold, 'z');
  EXPECT_FALSE(largeblocks::Owns(beyond.data()));
  EXPECT_EQ(beyond.back(), 'z');
  for (void* block : taken) largeblocks::Release(block);
}

} // namespace
