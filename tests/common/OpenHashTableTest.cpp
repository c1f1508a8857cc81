/*
 * A table created without a size is filled with 2000 keys and queried, once with a hash that
 * collides constantly and once with one that spreads. The caller supplies both the hash and the
 * test for equality.
 */
#include "common/OpenHashTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using Pair = std::pair<int, std::string>; // key, payload

struct KeyIs {
  int key;
  bool operator()(const Pair& known) const { return known.first == key; }
};

using Hash = uint64_t (*)(int);
// Few distinct hashes for many keys: every probe walks past values of other keys.
uint64_t PoorHash(int key) { return static_cast<uint64_t>(key % 7); }
// The multiplier is odd, so different keys keep different 64-bit hashes.
uint64_t SpreadHash(int key) { return static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull; }

TEST(OpenHashTable, GrowsPastItsExpectedSizeAndKeepsTheFirstValueOfEachKey) {
  for (Hash hash : {PoorHash, SpreadHash}) {
    common::OpenHashTable<Pair> table;
    for (int key = 0; key < 2000; ++key) EXPECT_TRUE(table.Add(hash(key), KeyIs{key}, {key, "first"}));
    // These are 667 repeated keys. Add must refuse each one and leave the stored payload alone.
    for (int key = 0; key < 2000; key += 3) EXPECT_FALSE(table.Add(hash(key), KeyIs{key}, {key, "second"}));
    EXPECT_EQ(table.Size(), 2000u);
    for (int key = 0; key < 2000; ++key) {
      const Pair* found = table.Find(hash(key), KeyIs{key});
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(found->second, "first");
    }
    // With the poor hash, key 2000 gives 5, like many stored keys, so the search must pass them
    // all and still end.
    EXPECT_EQ(table.Find(hash(2000), KeyIs{2000}), nullptr);
  }
}

} // namespace
