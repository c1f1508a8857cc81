/*
 * Holds token rows in three parallel vectors searched from the front, and text slots in a sparse
 * map whose length is counted apart from its entries. GrowTo has to come before Slot for a number
 * above the count, since Slot throws for it.
 */
#include "patcher/engine/UTokenMemory.h"

#include "common/Text.h"
#include "patcher/instructions/InstructionKeys.h"

#include <stdexcept>

namespace kestrun {

void TStrRefList::Clear() {
  tokens_.clear();
  values_.clear();
  kept_.clear();
}

void TStrRefList::Add(int32_t token, int32_t value) {
  tokens_.push_back(token);
  values_.push_back(value);
  kept_.push_back(0);
}

std::optional<int32_t> TStrRefList::Find(int32_t token) const {
  for (size_t row = 0; row < tokens_.size(); ++row) {
    if (tokens_[row] == token) return values_[row];
  }
  return std::nullopt;
}

void TMemory::Clear() {
  slots_.clear();
  count_ = 0;
}

void TMemory::GrowTo(int32_t count) {
  if (count > count_) count_ = count;
}

const std::string& TMemory::Get(int32_t number) const {
  static const std::string empty;
  if (number < 1 || number > count_) throw std::out_of_range("memory slot out of range");
  auto it = slots_.find(number);
  return it == slots_.end() ? empty : it->second;
}

std::string& TMemory::Slot(int32_t number) {
  if (number < 1 || number > count_) throw std::out_of_range("memory slot out of range");
  // Creates the entry on first access; map nodes do not move, so references given out earlier
  // survive later insertions.
  return slots_[number];
}

} // namespace kestrun
