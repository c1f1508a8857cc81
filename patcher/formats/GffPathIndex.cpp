#include "patcher/formats/GffInternal.h"

namespace kestrun {

TGFFFileHandler::PathIndex::PathIndex(const TGFFFileHandler& gff) : plain_(gff.fields_.size()) {
  uint64_t order = 0;
  try {
    gff.WalkValueFields([&](uint32_t field, const std::string& path) {
      auto& table = gff.fields_[field].FieldType == gftCExoLocString ? locStrings_ : plain_;
      const uint64_t hash = HashOf(path);
      if (table.Find(hash, PathIs{path}) == nullptr) table.Add(hash, PathIs{path}, Keyed{Keep(path), {order, field}});
      ++order;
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
  if (const size_t open = path.find('('); open != std::string_view::npos) {
    const std::string_view base = path.substr(0, open);
    if (const Keyed* loc = locStrings_.Find(HashOf(base), PathIs{base})) {
      if (best == nullptr || loc->entry.order < best->order) best = &loc->entry;
    }
  }
  if (best == nullptr && error_) throw *error_;
  return best;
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
void TGFFFileHandler::WalkValueFields(
    const std::function<void(uint32_t fieldIndex, const std::string& path)>& visit) const {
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

  auto enterStruct = [&](int64_t structIndex) {
    const TGFF_Struct& s = GetStruct(structIndex);
    if (s.FieldCount == 0) return;
    if (s.FieldCount == 1) {
      stack.push_back(Frame{false, nullptr, s.DataOrDataOffset, 1, 0, prefix.size()});
    } else {
      const TFieldIndex& indices = GetFieldIndex(s.DataOrDataOffset).Indices;
      stack.push_back(Frame{false, &indices, 0, indices.size(), 0, prefix.size()});
    }
  };

  enterStruct(0);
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
      prefix += '\\';
      enterStruct(element);
      continue;
    }
    const uint32_t fieldIndex = top.items ? (*top.items)[n] : top.single;
    const TGFF_Field& field = GetField(fieldIndex);
    const std::string label = GetLabel(field.LabelIndex);
    if (field.FieldType == gftStruct) {
      prefix += label;
      prefix += '\\';
      enterStruct(field.DataOrDataOffset);
    } else if (field.FieldType == gftList) {
      const TGFF_List& list = GetListIndex(field.DataOrDataOffset);
      if (list.Count == 0) continue;
      prefix += label;
      prefix += '\\';
      stack.push_back(Frame{true, &list.StructIndices, 0, list.StructIndices.size(), 0, prefix.size()});
    } else {
      // The next step cuts the prefix back to its frame's length, so the path is built in place.
      prefix += label;
      visit(fieldIndex, prefix);
    }
  }
}

const TGFFFileHandler::PathIndex& TGFFFileHandler::Index() const {
  if (!index_) index_ = std::make_unique<PathIndex>(*this);
  return *index_;
}

const TGFF_Field* TGFFFileHandler::FindField(std::string_view path) const {
  const PathIndex::Entry* entry = Index().Find(path);
  return entry ? &fields_[entry->field] : nullptr;
}

} // namespace kestrun
