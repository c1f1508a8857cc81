#include "patcher/formats/GffInternal.h"

namespace kestrun {

TGFFFileHandler::PathIndex::PathIndex(const TGFFFileHandler& gff)
    : plain_(gff::WithRoomForAdditions(gff.fields_.size())),
      containers_(gff::WithRoomForAdditions(gff.structs_.size() + gff.lists_.size())),
      structsReached_(gff.structs_.size(), 0),
      listsReached_(gff.lists_.size(), 0) {
  try {
    gff.Walk([&](TWalkItem item, uint32_t index, const std::string& path) {
      if (item == TWalkItem::Value) {
        AddValue(path, index, gff.fields_[index].FieldType == gftCExoLocString);
      } else {
        AddContainer(path, Container{item == TWalkItem::List, index});
      }
    });
  } catch (const EGFFError& e) {
    // The walk stops at a damaged index; every path it did not reach before that point would
    // have met the same error, so the error is raised for them.
    error_ = e;
  }
}

const TGFFFileHandler::PathIndex::Entry* TGFFFileHandler::PathIndex::Find(std::string_view path) const {
  const Entry* best = nullptr;
  if (const Keyed* plain = plain_.Find(HashOf(path), PathIs{path})) best = &plain->entry;
  if (const auto base = SelectorBase(path)) {
    if (const Keyed* loc = locStrings_.Find(HashOf(*base), PathIs{*base})) {
      if (best == nullptr || loc->entry.order < best->order) best = &loc->entry;
    }
  }
  if (best == nullptr && error_) throw *error_;
  return best;
}

const TGFFFileHandler::Container* TGFFFileHandler::PathIndex::FindContainer(std::string_view path) const {
  const KeyedContainer* known = containers_.Find(HashOf(path), PathIs{path});
  return known ? &known->container : nullptr;
}

bool TGFFFileHandler::PathIndex::Knows(std::string_view path) const {
  const uint64_t hash = HashOf(path);
  return plain_.Find(hash, PathIs{path}) != nullptr || locStrings_.Find(hash, PathIs{path}) != nullptr ||
         containers_.Find(hash, PathIs{path}) != nullptr;
}

bool TGFFFileHandler::PathIndex::ReachedOnce(const Container& container) const {
  const std::vector<uint8_t>& reached = container.isList ? listsReached_ : structsReached_;
  return container.index < reached.size() && reached[container.index] == 1;
}

// While the index is built, a path met again is a later field of the same path and is passed
// over: the first one stays. Afterwards every path added is one the walk meets at the end of its
// parent, so a path known already may lie before or after it.
bool TGFFFileHandler::PathIndex::AddValue(std::string_view path, uint32_t field, bool locString) {
  const uint64_t hash = HashOf(path);
  bool alone = true;
  if (locString) {
    alone = plainBases_.Find(hash, PathIs{path}) == nullptr;
    alone = locStrings_.Add(hash, PathIs{path}, Keyed{Keep(path), {nextOrder_, field}}) && alone;
  } else {
    if (const auto base = SelectorBase(path)) {
      const uint64_t baseHash = HashOf(*base);
      alone = locStrings_.Find(baseHash, PathIs{*base}) == nullptr;
      plainBases_.Add(baseHash, PathIs{*base}, Keyed{Keep(*base), {nextOrder_, field}});
    }
    alone = plain_.Add(hash, PathIs{path}, Keyed{Keep(path), {nextOrder_, field}}) && alone;
  }
  ++nextOrder_;
  return alone;
}

bool TGFFFileHandler::PathIndex::AddContainer(std::string_view path, const Container& container) {
  CountReach(container.isList ? listsReached_ : structsReached_, container.index);
  const uint64_t hash = HashOf(path);
  return containers_.Add(hash, PathIs{path}, KeyedContainer{Keep(path), container});
}

void TGFFFileHandler::PathIndex::CountReach(std::vector<uint8_t>& reached, uint32_t index) {
  if (index >= reached.size()) reached.resize(size_t{index} + 1, 0);
  if (reached[index] < 2) ++reached[index];
}

std::optional<std::string_view> TGFFFileHandler::PathIndex::SelectorBase(std::string_view path) {
  const size_t open = path.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  return path.substr(0, open);
}

std::string_view TGFFFileHandler::PathIndex::Keep(std::string_view path) {
  if (blocks_.empty() || blockUsed_ + path.size() > blockSize_) {
    blockSize_ = std::max(kBlockSize, path.size());
    blocks_.push_back(std::make_unique<char[]>(blockSize_));
    blockUsed_ = 0;
  }
  char* kept = blocks_.back().get() + blockUsed_;
  std::copy(path.begin(), path.end(), kept);
  blockUsed_ += path.size();
  return {kept, path.size()};
}

// The walk: depth-first in file order, a struct's fields in the order of its field-index array,
// list elements in order, every Struct and List field entered when it is met. It runs on an
// explicit stack, so a deeply nested file cannot exhaust the call stack.
void TGFFFileHandler::Walk(const WalkVisit& visit) const {
  struct Frame {
    bool isList;
    const TFieldIndex* items; // the struct's field-index array or the list's struct indices
    uint32_t single;          // the only field of a struct with one field (items is then null)
    size_t count;
    size_t next;
    size_t prefixLength;
  };
  std::vector<Frame> stack;
  std::string prefix;

  // `prefix` holds the struct's own path; its fields' paths continue it after a backslash, those
  // of the root start afresh.
  auto enterStruct = [&](int64_t structIndex, bool root) {
    const TGFF_Struct& s = GetStruct(structIndex);
    visit(TWalkItem::Struct, static_cast<uint32_t>(structIndex), prefix);
    if (!root) prefix += '\\';
    if (s.FieldCount == 0) return;
    if (s.FieldCount == 1) {
      stack.push_back(Frame{false, nullptr, s.DataOrDataOffset, 1, 0, prefix.size()});
    } else {
      const TFieldIndex& indices = GetFieldIndex(s.DataOrDataOffset).Indices;
      stack.push_back(Frame{false, &indices, 0, indices.size(), 0, prefix.size()});
    }
  };

  enterStruct(0, true);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.count) {
      stack.pop_back();
      continue;
    }
    const size_t n = top.next++;
    prefix.resize(top.prefixLength);
    if (top.isList) {
      const uint32_t element = (*top.items)[n];
      prefix += std::to_string(n);
      enterStruct(element, false);
      continue;
    }
    const uint32_t fieldIndex = top.items ? (*top.items)[n] : top.single;
    const TGFF_Field& field = GetField(fieldIndex);
    // The next step cuts the prefix back to its frame's length, so every path is built in place.
    prefix += GetLabel(field.LabelIndex);
    if (field.FieldType == gftStruct) {
      enterStruct(field.DataOrDataOffset, false);
    } else if (field.FieldType == gftList) {
      const TGFF_List& list = GetListIndex(field.DataOrDataOffset);
      visit(TWalkItem::List, field.DataOrDataOffset, prefix);
      if (list.Count == 0) continue;
      prefix += '\\';
      stack.push_back(Frame{true, &list.StructIndices, 0, list.StructIndices.size(), 0, prefix.size()});
    } else {
      visit(TWalkItem::Value, fieldIndex, prefix);
    }
  }
}

void TGFFFileHandler::WalkValueFields(
    const std::function<void(uint32_t fieldIndex, const std::string& path)>& visit) const {
  Walk([&visit](TWalkItem item, uint32_t fieldIndex, const std::string& path) {
    if (item == TWalkItem::Value) visit(fieldIndex, path);
  });
}

const TGFFFileHandler::PathIndex& TGFFFileHandler::Index() const {
  if (!index_) index_ = std::make_unique<PathIndex>(*this);
  return *index_;
}

TGFFFileHandler::PathIndex& TGFFFileHandler::MutableIndex() {
  Index();
  return *index_;
}

const TGFF_Field* TGFFFileHandler::FindField(std::string_view path) const {
  const PathIndex::Entry* entry = Index().Find(path);
  return entry ? &fields_[entry->field] : nullptr;
}

} // namespace kestrun
