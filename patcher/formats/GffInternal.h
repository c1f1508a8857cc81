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
#include <vector>

namespace kestrun::gff {

using enum EGFFError::TCode;

inline constexpr uint32_t kHeaderSize = 56;
inline constexpr uint32_t kStructEntrySize = 12;
inline constexpr uint32_t kFieldEntrySize = 12;
inline constexpr uint32_t kLabelSize = 16;
inline constexpr uint32_t kMaxResRefLength = 16;

// Saturating arithmetic for the size estimates of damaged files; both operands at most kSaturated.
inline constexpr uint64_t kSaturated = uint64_t{1} << 62;
inline uint64_t SatAdd(uint64_t a, uint64_t b) { return std::min(a + b, kSaturated); }
inline uint64_t SatMul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return b > kSaturated / a ? kSaturated : a * b;
}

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

} // namespace kestrun::gff

namespace kestrun {

// The path index: the first field in walk order for each path, built by one walk.
class TGFFFileHandler::PathIndex {
public:
  struct Entry {
    uint64_t order;
    uint32_t field;
  };

  // Sized once for every field, so a large file's index never grows.
  explicit PathIndex(const TGFFFileHandler& gff);

  // The first field that a search for `path` stops at: a plain field with exactly that path, or a
  // localised string whose path is the text before the first "(", whichever comes first.
  const Entry* Find(std::string_view path) const;

private:
  struct Keyed {
    std::string_view path;
    Entry entry;
  };

  static uint64_t HashOf(std::string_view path) { return std::hash<std::string_view>{}(path); }
  struct PathIs {
    std::string_view path;
    bool operator()(const Keyed& known) const { return known.path == path; }
  };

  // The paths are kept in large blocks that never move, one allocation per block instead of one
  // per path; the tables' keys view them.
  std::string_view Keep(std::string_view path);

  static constexpr size_t kBlockSize = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockSize_ = 0;
  size_t blockUsed_ = 0;
  common::OpenHashTable<Keyed> plain_;
  common::OpenHashTable<Keyed> locStrings_;
  std::optional<EGFFError> error_;
};

} // namespace kestrun
