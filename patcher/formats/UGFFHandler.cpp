/*
 * Empties the in-memory GFF tables and gives bounds-checked access to them. A struct leads to a
 * field directly or through a field-index array, and a List field to its list, so each getter
 * checks the stored number it is given. Bad indices raise a table-specific code, except for
 * labels, which yield a marker text.
 */
#include "patcher/formats/UGFFHandler.h"

#include "patcher/formats/GffInternal.h"

#include "common/ByteCursor.h"

namespace kestrun {

using namespace gff;

TGFFFileHandler::TGFFFileHandler() = default;

// Defined here because destroying the unique_ptr members needs PathIndex and Additions complete,
// and the class header only declares them.
TGFFFileHandler::~TGFFFileHandler() = default;

void TGFFFileHandler::Clear() {
  loaded_ = false;
  header_ = TGFF_Header{};
  loadedSize_ = 0;
  structs_.clear();
  fields_.clear();
  labels_.clear();
  fieldIndices_.clear();
  lists_.clear();
  // The path index describes the tables just emptied, so it must go with them.
  index_.reset();
  additions_.reset();
}

const TGFF_Field& TGFFFileHandler::GetField(int64_t i) const {
  // The 64-bit parameter keeps a stored 0xFFFFFFFF as 4294967295 instead of turning it into -1.
  if (i < 0 || static_cast<uint64_t>(i) >= fields_.size()) {
    Raise(kErrFieldIndex, "Invalid field index " + std::to_string(i) + " specified in GetField!");
  }
  return fields_[static_cast<size_t>(i)];
}

const TGFF_Struct& TGFFFileHandler::GetStruct(int64_t i) const {
  if (i < 0 || static_cast<uint64_t>(i) >= structs_.size()) {
    Raise(kErrStructIndex, "Invalid struct index " + std::to_string(i) + " specified in GetStruct!");
  }
  return structs_[static_cast<size_t>(i)];
}

const TGFF_FieldIndex& TGFFFileHandler::GetFieldIndex(int64_t i) const {
  if (i < 0 || static_cast<uint64_t>(i) >= fieldIndices_.size()) {
    Raise(kErrFieldIndexIndex, "Invalid fieldindex index " + std::to_string(i) + " specified in GetFieldIndex!");
  }
  return fieldIndices_[static_cast<size_t>(i)];
}

const TGFF_List& TGFFFileHandler::GetListIndex(int64_t i) const {
  if (i < 0 || static_cast<uint64_t>(i) >= lists_.size()) {
    Raise(kErrListIndex, "Invalid List index " + std::to_string(i) + " specified in GetListIndex!");
  }
  return lists_[static_cast<size_t>(i)];
}

std::string TGFFFileHandler::GetLabel(int64_t i) const {
  if (i < 0 || static_cast<uint64_t>(i) >= labels_.size()) return "ERROR!";
  // A 16-character label has no terminating zero, so the view carries its size.
  const TLabel& label = labels_[static_cast<size_t>(i)];
  return std::string(common::TextUpToZero(std::string_view(label.data(), label.size())));
}

} // namespace kestrun
