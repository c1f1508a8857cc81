#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace common {

// A hash table of values found by a hash the caller computes and a match test the caller gives.
// The values lie in one array in the order they were added and the table itself is eight bytes a
// slot: a table of a hundred thousand values costs a few allocations instead of one per value, and
// stays small enough to be quick to search. Values are only ever added; the first value added for
// a key is the one found.
template <typename Value>
class OpenHashTable {
public:
  // Room for `expectedCount` values without growing.
  explicit OpenHashTable(size_t expectedCount = 0) {
    values_.reserve(expectedCount);
    Rehash(expectedCount);
  }

  // The value with this hash for which `matches(value)` holds; nullptr when there is none. Valid
  // until the next Add.
  template <typename Matches>
  const Value* Find(uint64_t hash, Matches&& matches) const {
    const Slot& slot = SlotFor(static_cast<uint32_t>(hash), matches);
    return slot.position != 0 ? &values_[slot.position - 1] : nullptr;
  }

  // Adds `value` unless a matching value is there already; returns whether it was added.
  template <typename Matches>
  bool Add(uint64_t hash, Matches&& matches, const Value& value) {
    const uint32_t tag = static_cast<uint32_t>(hash);
    Slot& slot = const_cast<Slot&>(SlotFor(tag, matches));
    if (slot.position != 0) return false;
    values_.push_back(value);
    slot = Slot{tag, static_cast<uint32_t>(values_.size())};
    if (values_.size() * 4 > slots_.size() * 3) Rehash(values_.size() * 2);
    return true;
  }

  size_t Size() const noexcept { return values_.size(); }

private:
  // `position` is 1 + the value's place in values_, 0 for a free slot; `tag` is the hash's low
  // 32 bits, which place the slot and spare most calls of the match test.
  struct Slot {
    uint32_t tag = 0;
    uint32_t position = 0;
  };

  // The used slot whose value matches, else the free slot where such a value belongs.
  template <typename Matches>
  const Slot& SlotFor(uint32_t tag, Matches& matches) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.position == 0 || (slot.tag == tag && matches(values_[slot.position - 1]))) return slot;
    }
  }

  // At most three quarters full, so every probe ends at a free slot. Values of one key are never
  // stored twice, so moving them over keeps the one each key finds.
  void Rehash(size_t count) {
    size_t size = 16;
    while (size * 3 < count * 4 + 4) size *= 2;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    const size_t mask = size - 1;
    for (const Slot& slot : old) {
      if (slot.position == 0) continue;
      size_t i = slot.tag & mask;
      while (slots_[i].position != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::vector<Value> values_;
};

} // namespace common
