#pragma once

// Declarations shared by the GFF handler's source files (reader, writer, tree check, path index,
// value setting); not part of the handler's interface.

#include "common/OpenHashTable.h"
#include "patcher/formats/UGFFHandler.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrun::gff {

using enum EGFFError::TCode;

inline constexpr uint32_t kHeaderSize = 56;
inline constexpr uint32_t kStructEntrySize = 12;
inline constexpr uint32_t kFieldEntrySize = 12;
inline constexpr uint32_t kLabelSize = 16;
inline constexpr uint32_t kMaxResRefLength = 16;
inline constexpr uint32_t kMaxLabelLength = 16;

// Saturating arithmetic for the size estimates of damaged files; both operands at most kSaturated.
inline constexpr uint64_t kSaturated = uint64_t{1} << 62;
inline uint64_t SatAdd(uint64_t a, uint64_t b) { return std::min(a + b, kSaturated); }
inline uint64_t SatMul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return b > kSaturated / a ? kSaturated : a * b;
}

// Room for the structs and fields an instruction file may add, so that the first addition to a
// large file does not move every struct, field and index entry into new memory.
inline size_t WithRoomForAdditions(size_t count) { return count + count / 8; }

[[noreturn]] inline void Raise(int32_t code, const std::string& message) { throw EGFFError(message, code); }

inline bool IsSimpleType(uint32_t type) { return type <= gftInt || type == gftFloat; }

inline bool IsComplexType(uint32_t type) {
  return type == gftDword64 || type == gftInt64 || (type >= gftDouble && type <= gftVoid) || type == gftOrientation ||
         type == gftPosition;
}

// The field's value as class T; a field whose value object does not match its type is a fault of
// this program, never of the file.
template <class T>
T& ValueOf(TGFF_Field& field) {
  T* value = field.As<T>();
  if (value == nullptr)
    throw std::logic_error("GFF field holds no value of its type " + std::to_string(field.FieldType));
  return *value;
}

template <class T>
const T& ValueOf(const TGFF_Field& field) {
  const T* value = field.As<T>();
  if (value == nullptr)
    throw std::logic_error("GFF field holds no value of its type " + std::to_string(field.FieldType));
  return *value;
}

// The value conversions of SetFieldValue, shared with the additions. Each stores the converted text
// in the field (or string) and answers whether it took the whole text; each raises
// common::EConvertError for a text that passes its test but does not convert.
bool SetValueFromText(TGFF_Field& field, std::string_view text, TNumberSyntax syntax = TNumberSyntax::Decimal);
bool SetStrRefFromText(TGFF_CExoLocString& loc, std::string_view text);

} // namespace kestrun::gff

namespace kestrun {

// A struct or a list of the tree: `index` is the struct index, or the list's position in Lists().
struct TGFFFileHandler::Container {
  bool isList = false;
  uint32_t index = 0;
};

// The path index: for each path the first field, and the first struct or list, in walk order,
// built by one walk and kept up to date as fields are added.
class TGFFFileHandler::PathIndex {
public:
  struct Entry {
    uint64_t order;
    uint32_t field;
  };

  // Sized once for every field and some added ones, so a large file's index never grows while it
  // is built.
  explicit PathIndex(const TGFFFileHandler& gff);

  // The first field that a search for `path` stops at: a plain field with exactly that path, or a
  // localised string whose path is the text before the first "(", whichever comes first.
  const Entry* Find(std::string_view path) const;
  // The first struct (the root's path is "") or List field with this path, or nullptr.
  const Container* FindContainer(std::string_view path) const;
  // Whether any field, struct or list has exactly this path.
  bool Knows(std::string_view path) const;
  // Whether the walk reaches the container under one path only (a struct shared by several
  // parents, or a list inside one, has more); a field added to it then gets exactly one path.
  bool ReachedOnce(const Container& container) const;

  // Record a field or a container added with `path`. False when the path could meet a path known
  // already: which of the two a search finds then depends on their places in the walk, which the
  // index does not keep, so the caller drops the index.
  bool AddValue(std::string_view path, uint32_t field, bool locString);
  bool AddContainer(std::string_view path, const Container& container);

  // Raises the error of a damaged index met by the walk: the paths behind it are not known.
  void RaiseIfIncomplete() const {
    if (error_) throw *error_;
  }

private:
  struct Keyed {
    std::string_view path;
    Entry entry;
  };
  struct KeyedContainer {
    std::string_view path;
    Container container;
  };

  static uint64_t HashOf(std::string_view path) { return std::hash<std::string_view>{}(path); }
  struct PathIs {
    std::string_view path;
    template <class Known>
    bool operator()(const Known& known) const {
      return known.path == path;
    }
  };

  void CountReach(std::vector<uint8_t>& reached, uint32_t index);
  // The text before the first "(" of a path holding one: the localised string it may select.
  static std::optional<std::string_view> SelectorBase(std::string_view path);

  // The paths are kept in large blocks that never move, one allocation per block instead of one
  // per path; the tables' keys view them.
  std::string_view Keep(std::string_view path);

  static constexpr size_t kBlockSize = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockSize_ = 0;
  size_t blockUsed_ = 0;
  common::OpenHashTable<Keyed> plain_;
  common::OpenHashTable<Keyed> locStrings_;
  common::OpenHashTable<KeyedContainer> containers_;
  // The selector bases of plain paths holding a "(": a localised string added at such a base
  // competes with them.
  common::OpenHashTable<Keyed> plainBases_;
  // Times the walk reached each struct and each list, counted up to 2.
  std::vector<uint8_t> structsReached_;
  std::vector<uint8_t> listsReached_;
  uint64_t nextOrder_ = 0;
  std::optional<EGFFError> error_;
};

// What additions need besides the path index: the label table by text, and the structs added last,
// to take each back while it is empty.
class TGFFFileHandler::Additions {
public:
  Additions(const std::vector<TLabel>& labels, const std::vector<TGFF_Field>& fields);

  // The first label with this text, if any.
  std::optional<uint32_t> FindLabel(const std::string& text) const;
  // A field of a damaged file that refers to label `index` beyond the label table, if any: a label
  // appended there would become its label.
  std::optional<uint32_t> FieldBeyondLabels(uint32_t index) const;
  void AddLabel(const std::string& text, uint32_t index) { labels_.emplace(text, index); }
  void ForgetLabel(const std::string& text) { labels_.erase(text); }

  struct AddedStruct {
    std::string path;
    uint32_t structIndex = 0;
    bool isElement = false; // a list element; otherwise held by the last field added
    uint32_t parent = 0;    // the list's position in Lists(), or the parent struct's index
    std::string newLabel;   // the label the Struct field added to the table, if it added one
  };
  // The structs added since anything else was, in the order added: each struct after the first
  // was added right after the one before it (into it, or beside it), so taking them back from the
  // last one restores the tables exactly. Emptied by the addition of any other field.
  std::vector<AddedStruct> openStructs;

private:
  std::unordered_map<std::string, uint32_t> labels_;
  std::unordered_map<uint32_t, uint32_t> fieldsBeyondLabels_; // label index -> first field using it
};

} // namespace kestrun
