#include "patcher/formats/UGFFHandler.h"

#include "common/AtomicFile.h"
#include "common/ByteCursor.h"
#include "common/ByteWriter.h"
#include "common/OpenHashTable.h"
#include "common/FileHelpers.h"
#include "common/Text.h"
#include "patcher/formats/UStrTok.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kestrun {

namespace {

// Error codes. 22 to 24 guard against damaged files whose tree could not be searched or held.
constexpr int32_t kErrNotLoaded = 0;
constexpr int32_t kErrVersion = 1;
constexpr int32_t kErrEmptyStruct = 2;
constexpr int32_t kErrNoRootStruct = 3;
constexpr int32_t kErrFieldType = 4;
constexpr int32_t kErrExoStringLength = 6;
constexpr int32_t kErrDataOffset = 7;
constexpr int32_t kErrResRefLength = 8;
constexpr int32_t kErrVoidLength = 9;
constexpr int32_t kErrSubStringLength = 10;
constexpr int32_t kErrFieldIndex = 11;
constexpr int32_t kErrStructIndex = 13;
constexpr int32_t kErrFieldIndexIndex = 14;
constexpr int32_t kErrListIndex = 15;
constexpr int32_t kErrWriteFieldIndexArray = 16;
constexpr int32_t kErrWriteListIndexArray = 17;
constexpr int32_t kErrFieldCountMismatch = 18;
constexpr int32_t kErrStructCountMismatch = 19;
constexpr int32_t kErrLabelCountMismatch = 20;
constexpr int32_t kErrSubStringIndex = 21;
constexpr int32_t kErrStructCycle = 22;
constexpr int32_t kErrBeyondEnd = 23;
constexpr int32_t kErrTooLarge = 24;

constexpr uint32_t kHeaderSize = 56;
constexpr uint32_t kStructEntrySize = 12;
constexpr uint32_t kFieldEntrySize = 12;
constexpr uint32_t kLabelSize = 16;
constexpr uint32_t kMaxExoStringLength = 2048;
constexpr uint32_t kMaxResRefLength = 16;
constexpr int32_t kMaxSubStringLength = 2048;
constexpr uint32_t kMaxVoidLength = 4096;
constexpr uint32_t kLastFieldType = gftPosition;

// Bytes of memory a loaded substring costs beyond its characters; counted so that many fields
// sharing one huge localised string cannot make a small file fill the memory.
constexpr uint64_t kSubStringOverhead = 40;
// The walk behind SetFieldValue and the dump visits every field once per path that reaches it.
// Structs shared by several parents multiply the paths, so a small damaged file could describe a
// tree too large to walk; such files are refused when loading. A tree without shared structs
// never reaches these limits unless it is pathologically deep.
constexpr uint64_t kMinWalkVisitLimit = uint64_t{1} << 22;
constexpr uint64_t kMinPathBytesLimit = uint64_t{1} << 27;
constexpr uint64_t kPathBytesPerField = 64;
constexpr uint64_t kSaturated = uint64_t{1} << 62;

[[noreturn]] void Raise(int32_t code, const std::string& message) { throw EGFFError(message, code); }

uint64_t SatAdd(uint64_t a, uint64_t b) { return std::min(a + b, kSaturated); } // a, b <= kSaturated

uint64_t SatMul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return b > kSaturated / a ? kSaturated : a * b;
}

bool IsSimpleType(uint32_t type) { return type <= gftInt || type == gftFloat; }

bool IsComplexType(uint32_t type) {
  return type == gftDword64 || type == gftInt64 || (type >= gftDouble && type <= gftVoid) || type == gftOrientation ||
         type == gftPosition;
}

uint32_t DecimalDigits(uint64_t n) {
  uint32_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// Counts what a load allocates, so that data shared by many fields (each field gets its own copy)
// cannot turn a small file into an unbounded amount of memory. The limit is the largest file this
// program reads: content that could not be read back once saved is refused.
class LoadBudget {
public:
  void Spend(uint64_t bytes) {
    spent_ = SatAdd(spent_, std::min(bytes, kSaturated));
    if (spent_ > common::kMaxReadableFileSize) {
      Raise(kErrTooLarge, "Invalid GFF file, its shared data would take more than " +
                              std::to_string(common::kMaxReadableFileSize) + " bytes!");
    }
  }

private:
  uint64_t spent_ = 0;
};

// Reads the file's tables through one bounds-checked cursor. Every count and offset taken from the
// file is checked against the bytes present before anything is allocated or read.
class GffReader {
public:
  GffReader(std::string_view bytes, const std::string& sourceName) : cursor_(bytes, sourceName) {}

  common::ByteCursor& Cursor() { return cursor_; }

  // Moves to `offset` once `count` bytes are known to lie there.
  template <class What>
  void SeekFor(uint64_t offset, uint64_t count, What&& what) {
    if (offset > cursor_.Size() || count > cursor_.Size() - offset) RaiseBeyondEnd(what());
    cursor_.Seek(static_cast<size_t>(offset));
  }

  // Makes sure `count` bytes follow the current position.
  template <class What>
  void Require(uint64_t count, What&& what) {
    if (count > cursor_.Remaining()) RaiseBeyondEnd(what());
  }

  std::string_view Bytes(uint64_t count) { return cursor_.Bytes(static_cast<size_t>(count)); }

private:
  [[noreturn]] static void RaiseBeyondEnd(const std::string& what) {
    Raise(kErrBeyondEnd, "Invalid GFF file, " + what + " lies beyond the end of the file!");
  }

  common::ByteCursor cursor_;
};

std::unique_ptr<TGFF_FieldData> ReadSimpleValue(uint32_t type, common::ByteCursor& slot) {
  switch (type) {
    case gftByte: {
      auto v = std::make_unique<TGFF_SByte>();
      v->Value = slot.U8();
      return v;
    }
    case gftChar: {
      auto v = std::make_unique<TGFF_SChar>();
      v->Value = static_cast<char>(slot.U8());
      return v;
    }
    case gftWord: {
      auto v = std::make_unique<TGFF_SWord>();
      v->Value = slot.U16();
      return v;
    }
    case gftShort: {
      auto v = std::make_unique<TGFF_SShort>();
      v->Value = static_cast<int16_t>(slot.U16());
      return v;
    }
    case gftDword: {
      auto v = std::make_unique<TGFF_SDWORD>();
      v->Value = slot.U32();
      return v;
    }
    case gftInt: {
      auto v = std::make_unique<TGFF_SInt>();
      v->Value = slot.I32();
      return v;
    }
    default: {
      auto v = std::make_unique<TGFF_SFloat>();
      v->Value = slot.F32();
      return v;
    }
  }
}

std::unique_ptr<TGFF_FieldData> ReadComplexValue(uint32_t type, uint32_t fieldNo, GffReader& reader,
                                                 LoadBudget& budget) {
  common::ByteCursor& c = reader.Cursor();
  auto what = [fieldNo] { return "the data of field " + std::to_string(fieldNo); };
  switch (type) {
    case gftDword64: {
      reader.Require(8, what);
      auto v = std::make_unique<TGFF_CDWORD64>();
      v->Value = c.U64();
      return v;
    }
    case gftInt64: {
      reader.Require(8, what);
      auto v = std::make_unique<TGFF_CInt64>();
      v->Value = static_cast<int64_t>(c.U64());
      return v;
    }
    case gftDouble: {
      reader.Require(8, what);
      auto v = std::make_unique<TGFF_CDouble>();
      v->Value = c.F64();
      return v;
    }
    case gftCExoString: {
      reader.Require(4, what);
      auto v = std::make_unique<TGFF_CExoString>();
      v->Length = c.U32();
      if (v->Length > kMaxExoStringLength)
        Raise(kErrExoStringLength, "Error loading CExoString field, text is too long!");
      reader.Require(v->Length, what);
      budget.Spend(v->Length);
      v->Chars = TChars(reader.Bytes(v->Length));
      return v;
    }
    case gftCResRef: {
      reader.Require(1, what);
      auto v = std::make_unique<TGFF_CResRef>();
      v->Length = c.U8();
      if (v->Length > kMaxResRefLength) Raise(kErrResRefLength, "Error loading CResRef field, string is too long!");
      reader.Require(v->Length, what);
      v->Chars = TChars(reader.Bytes(v->Length));
      return v;
    }
    case gftCExoLocString: {
      reader.Require(12, what);
      auto v = std::make_unique<TGFF_CExoLocString>();
      v->TotalSize = c.I32();
      v->StringRef = c.U32();
      const uint32_t count = c.U32();
      // Each substring takes at least 8 bytes, so a count the rest of the file cannot hold is
      // refused before anything is allocated; this also refuses negative counts.
      reader.Require(uint64_t{count} * 8, what);
      budget.Spend(uint64_t{count} * kSubStringOverhead);
      v->StringCount = static_cast<int32_t>(count);
      v->SubStrings.resize(count);
      for (TGFF_CSubString& sub : v->SubStrings) {
        reader.Require(8, what);
        sub.StringID = c.U32();
        sub.Length = c.I32();
        if (sub.Length > 0) {
          if (sub.Length > kMaxSubStringLength) {
            Raise(kErrSubStringLength, "Error loading CExoLocString substring, text is too long!");
          }
          reader.Require(static_cast<uint64_t>(sub.Length), what);
          budget.Spend(static_cast<uint64_t>(sub.Length));
          sub.Chars = TChars(reader.Bytes(static_cast<uint64_t>(sub.Length)));
        }
      }
      return v;
    }
    case gftVoid: {
      reader.Require(4, what);
      auto v = std::make_unique<TGFF_CVoid>();
      v->Length = c.U32();
      if (v->Length > kMaxVoidLength) {
        Raise(kErrVoidLength, "Oops. Read buffer capacity exceeded when loading Void data! Please report this ASAP!");
      }
      reader.Require(v->Length, what);
      budget.Spend(v->Length);
      v->Bytes = TBytes(reader.Bytes(v->Length));
      return v;
    }
    case gftOrientation: {
      reader.Require(16, what);
      auto v = std::make_unique<TGFF_COrientation>();
      for (float& f : v->Value) f = c.F32();
      return v;
    }
    default: {
      reader.Require(12, what);
      auto v = std::make_unique<TGFF_CPosition>();
      for (float& f : v->Value) f = c.F32();
      return v;
    }
  }
}

// What the writer writes for values whose length is stored beside them: the characters held decide,
// so a length field can never disagree with the bytes that follow it.
uint32_t WrittenResRefLength(const TGFF_CResRef& v) {
  return static_cast<uint32_t>(std::min<size_t>(v.Chars.size(), std::numeric_limits<uint8_t>::max()));
}

// A localised string is written with the substrings it holds; its TotalSize and every size derived
// from it follow those bytes, also when the stored TotalSize disagreed or a substring's Length was
// negative (such a substring holds no characters and is written with Length 0).
uint64_t WrittenLocStringTotalSize(const TGFF_CExoLocString& v) {
  uint64_t total = 8;
  for (const TGFF_CSubString& sub : v.SubStrings) total += 8 + sub.Chars.size();
  return total;
}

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

void WriteComplexValue(common::ByteWriter& out, const TGFF_Field& field) {
  switch (field.FieldType) {
    case gftDword64:
      out.U64(ValueOf<TGFF_CDWORD64>(field).Value);
      break;
    case gftInt64:
      out.U64(static_cast<uint64_t>(ValueOf<TGFF_CInt64>(field).Value));
      break;
    case gftDouble:
      out.F64(ValueOf<TGFF_CDouble>(field).Value);
      break;
    case gftCExoString: {
      const auto& v = ValueOf<TGFF_CExoString>(field);
      out.U32(static_cast<uint32_t>(v.Chars.size()));
      out.Bytes(v.Chars);
      break;
    }
    case gftCResRef: {
      const auto& v = ValueOf<TGFF_CResRef>(field);
      const uint32_t length = WrittenResRefLength(v);
      out.U8(static_cast<uint8_t>(length));
      out.Bytes(std::string_view(v.Chars).substr(0, length));
      break;
    }
    case gftCExoLocString: {
      const auto& v = ValueOf<TGFF_CExoLocString>(field);
      out.U32(static_cast<uint32_t>(WrittenLocStringTotalSize(v)));
      out.U32(v.StringRef);
      out.U32(static_cast<uint32_t>(v.SubStrings.size()));
      for (const TGFF_CSubString& sub : v.SubStrings) {
        out.U32(sub.StringID);
        out.U32(static_cast<uint32_t>(sub.Chars.size()));
        out.Bytes(sub.Chars);
      }
      break;
    }
    case gftVoid: {
      const auto& v = ValueOf<TGFF_CVoid>(field);
      out.U32(static_cast<uint32_t>(v.Bytes.size()));
      out.Bytes(v.Bytes);
      break;
    }
    case gftOrientation:
      for (float f : ValueOf<TGFF_COrientation>(field).Value) out.F32(f);
      break;
    case gftPosition:
      for (float f : ValueOf<TGFF_CPosition>(field).Value) out.F32(f);
      break;
    default:
      break;
  }
}

uint32_t SimpleSlot(const TGFF_Field& field) {
  switch (field.FieldType) {
    case gftByte:
      return ValueOf<TGFF_SByte>(field).Value;
    case gftChar:
      return static_cast<uint8_t>(ValueOf<TGFF_SChar>(field).Value);
    case gftWord:
      return ValueOf<TGFF_SWord>(field).Value;
    case gftShort:
      return static_cast<uint16_t>(ValueOf<TGFF_SShort>(field).Value);
    case gftDword:
      return ValueOf<TGFF_SDWORD>(field).Value;
    case gftInt:
      return static_cast<uint32_t>(ValueOf<TGFF_SInt>(field).Value);
    default:
      return std::bit_cast<uint32_t>(ValueOf<TGFF_SFloat>(field).Value);
  }
}

// The run time's integer conversion of a text that passed IsInteger.
int32_t IntegerValue(std::string_view text) { return common::StrToInt32(text); }

// Stores the converted text in `target` only when the text passed its type's test; answers that.
template <typename T, typename Convert>
bool StoreIf(bool accepted, T& target, Convert convert) {
  if (accepted) target = convert();
  return accepted;
}

template <class Float>
Float DecimalToFloat(std::string_view text) {
  if (!IsNumber(text)) return 0;
  // The mark is normalised to "." and read by from_chars, which never consults the process
  // locale; "1,5" and "1.5" therefore give the same value everywhere, and a second mark fails.
  std::string normalised(text);
  const size_t mark = normalised.find_first_of(".,");
  if (mark != std::string::npos) normalised[mark] = '.';
  const char* first = normalised.data();
  const char* last = first + normalised.size();
  Float value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (end != last) throw common::EConvertError(common::InvalidFloatMessage(normalised));
  if (ec == std::errc::result_out_of_range) {
    // Too small to be told from zero is zero; too large to be held is not a valid value.
    const size_t integerEnd = mark == std::string::npos ? normalised.size() : mark;
    if (normalised.find_first_of("123456789") < integerEnd) {
      throw common::EConvertError(common::InvalidFloatMessage(normalised));
    }
    return normalised[0] == '-' ? -Float(0) : Float(0);
  }
  if (ec != std::errc()) throw common::EConvertError(common::InvalidFloatMessage(normalised));
  return value;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Value setters

void TGFF_CExoString::SetText(std::string_view text) {
  Chars = TChars(text);
  Length = static_cast<uint32_t>(Chars.size());
}

void TGFF_CResRef::SetResRef(std::string_view text) {
  const std::string_view kept = text.substr(0, kMaxResRefLength);
  Chars = common::ToLowerAscii(kept);
  Length = static_cast<uint8_t>(Chars.size());
}

void TGFF_CSubString::SetText(std::string_view text) {
  Chars = TChars(text);
  Length = static_cast<int32_t>(Chars.size());
}

void TGFF_CExoLocString::SetSubString(int32_t index, std::string_view text) {
  if (index < 0 || index >= StringCount || static_cast<size_t>(index) >= SubStrings.size()) {
    Raise(kErrSubStringIndex, "Invalid substring index when setting CExoLocString text!");
  }
  SubStrings[static_cast<size_t>(index)].SetText(text);
  int64_t total = 8;
  for (int32_t i = 0; i < StringCount && static_cast<size_t>(i) < SubStrings.size(); ++i) {
    total += int64_t{SubStrings[static_cast<size_t>(i)].Length} + 8;
  }
  TotalSize = static_cast<int32_t>(total);
}

// ---------------------------------------------------------------------------------------------
// The path index: the first field in walk order for each path, built by one walk.

class TGFFFileHandler::PathIndex {
public:
  struct Entry {
    uint64_t order;
    uint32_t field;
  };

  // Sized once for every field, so a large file's index never grows.
  explicit PathIndex(const TGFFFileHandler& gff) : plain_(gff.fields_.size()) {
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

  // The first field that a search for `path` stops at: a plain field with exactly that path, or a
  // localised string whose path is the text before the first "(", whichever comes first.
  const Entry* Find(std::string_view path) const {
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
  std::string_view Keep(std::string_view path) {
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

  static constexpr size_t kBlockSize = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockSize_ = 0;
  size_t blockUsed_ = 0;
  common::OpenHashTable<Keyed> plain_;
  common::OpenHashTable<Keyed> locStrings_;
  std::optional<EGFFError> error_;
};

// ---------------------------------------------------------------------------------------------
// TGFFFileHandler

TGFFFileHandler::TGFFFileHandler() = default;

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
  index_.reset();
}

void TGFFFileHandler::LoadFromFile(const std::filesystem::path& fileName) {
  Clear();
  const std::string bytes = common::ReadWholeFile(fileName);
  LoadFromBytes(bytes, fileName.string());
}

void TGFFFileHandler::LoadFromBytes(std::string_view bytes, const std::string& sourceName) {
  Clear();
  try {
    Load(bytes, sourceName);
    CheckTreeIsSearchable();
  } catch (const common::ECursorRange& e) {
    Clear();
    Raise(kErrBeyondEnd, std::string("Invalid GFF file, it ends too early: ") + e.what());
  } catch (...) {
    // A half-read file is never searched or saved.
    Clear();
    throw;
  }
  loaded_ = true;
}

void TGFFFileHandler::Load(std::string_view bytes, const std::string& sourceName) {
  if (bytes.size() < 8 || common::TextUpToZero(bytes.substr(4, 4)) != "V3.2") {
    Raise(kErrVersion, "Invalid file version. Loaded file is not in GFF V3.2 format!");
  }
  GffReader reader(bytes, sourceName);
  common::ByteCursor& c = reader.Cursor();
  loadedSize_ = bytes.size();
  LoadBudget budget;

  std::copy_n(bytes.begin(), 4, header_.FileType.begin());
  std::copy_n(bytes.begin() + 4, 4, header_.FileVersion.begin());
  reader.SeekFor(8, kHeaderSize - 8, [] { return std::string("the header"); });
  for (uint32_t* value :
       {&header_.StructOffset, &header_.StructCount, &header_.FieldOffset, &header_.FieldCount, &header_.LabelOffset,
        &header_.LabelCount, &header_.FieldDataOffset, &header_.FieldDataCount, &header_.FieldIndicesOffset,
        &header_.FieldIndicesCount, &header_.ListIndicesOffset, &header_.ListIndicesCount}) {
    *value = c.U32();
  }

  if (header_.LabelCount != 0) {
    reader.SeekFor(header_.LabelOffset, uint64_t{kLabelSize} * header_.LabelCount,
                   [] { return std::string("the label table"); });
    labels_.resize(header_.LabelCount);
    for (TLabel& label : labels_) {
      const std::string_view raw = c.Bytes(kLabelSize);
      std::copy(raw.begin(), raw.end(), label.begin());
    }
  }

  if (header_.StructCount == 0) {
    Raise(kErrNoRootStruct, "Critical error, root struct of GFF file not present! Unable to proceed.");
  }
  reader.SeekFor(header_.StructOffset, uint64_t{kStructEntrySize} * header_.StructCount,
                 [] { return std::string("the struct table"); });
  structs_.reserve(header_.StructCount);
  for (uint32_t n = 0; n < header_.StructCount; ++n) {
    TGFF_Struct s;
    s.StructType = c.U32();
    s.DataOrDataOffset = c.U32();
    s.FieldCount = c.U32();
    if (s.FieldCount > 1) {
      const size_t back = c.Position();
      reader.SeekFor(uint64_t{header_.FieldIndicesOffset} + s.DataOrDataOffset, uint64_t{4} * s.FieldCount,
                     [n] { return "the field indices of struct " + std::to_string(n); });
      budget.Spend(uint64_t{4} * s.FieldCount);
      TGFF_FieldIndex indices;
      indices.Indices.resize(s.FieldCount);
      for (uint32_t& index : indices.Indices) index = c.U32();
      fieldIndices_.push_back(std::move(indices));
      s.DataOrDataOffset = static_cast<uint32_t>(fieldIndices_.size() - 1);
      c.Seek(back);
    } else if (s.FieldCount == 0) {
      Raise(kErrEmptyStruct, "Error reading struct " + std::to_string(n) + ", struct contained no fields!");
    }
    structs_.push_back(s);
  }

  if (header_.FieldCount != 0) {
    reader.SeekFor(header_.FieldOffset, uint64_t{kFieldEntrySize} * header_.FieldCount,
                   [] { return std::string("the field table"); });
  }
  fields_.reserve(header_.FieldCount);
  for (uint32_t i = 0; i < header_.FieldCount; ++i) {
    TGFF_Field field;
    field.FieldType = c.U32();
    field.LabelIndex = c.U32();
    const size_t slot = c.Position();
    field.DataOrDataOffset = c.U32();
    const size_t after = c.Position();
    if (field.FieldType > kLastFieldType) {
      Raise(kErrFieldType, "Invalid field type encountered when reading field " + std::to_string(i) + " data!");
    }
    if (IsSimpleType(field.FieldType)) {
      c.Seek(slot);
      field.Data = ReadSimpleValue(field.FieldType, c);
    } else if (IsComplexType(field.FieldType)) {
      const uint64_t start = uint64_t{header_.FieldDataOffset} + field.DataOrDataOffset;
      if (bytes.size() < start) {
        Raise(kErrDataOffset, "Error reading CExoString data offset! Specified offset lies beyond EOF.");
      }
      c.Seek(static_cast<size_t>(start));
      field.Data = ReadComplexValue(field.FieldType, i, reader, budget);
    } else if (field.FieldType == gftList) {
      reader.SeekFor(uint64_t{header_.ListIndicesOffset} + field.DataOrDataOffset, 4,
                     [i] { return "the list of field " + std::to_string(i); });
      const uint32_t count = c.U32();
      reader.Require(uint64_t{4} * count, [i] { return "the list of field " + std::to_string(i); });
      budget.Spend(uint64_t{4} * count);
      TGFF_List list;
      list.Count = static_cast<int32_t>(count);
      list.StructIndices.resize(count);
      for (uint32_t& index : list.StructIndices) index = c.U32();
      lists_.push_back(std::move(list));
      field.DataOrDataOffset = static_cast<uint32_t>(lists_.size() - 1);
    }
    fields_.push_back(std::move(field));
    c.Seek(after);
  }
}

// A Struct field or list that leads back to a struct containing it would make the tree infinite
// and the search endless, so such a file is refused. The same pass measures how many fields and
// path bytes the walk would produce, which bounds files whose structs are shared many times.
// Indices out of range are left for the walk to report, exactly where it meets them.
void TGFFFileHandler::CheckTreeIsSearchable() const {
  struct Measure {
    uint64_t visits = 0;    // fields met by the walk, containers included
    uint64_t values = 0;    // value fields met (each yields a path)
    uint64_t pathBytes = 0; // sum of those paths' lengths below this struct
  };
  enum : uint8_t { kUnseen, kOpen, kDone };
  std::vector<uint8_t> state(structs_.size(), kUnseen);
  std::vector<Measure> measures(structs_.size());

  auto fieldsOf = [this](const TGFF_Struct& s, auto&& each) {
    if (s.FieldCount == 1) {
      each(s.DataOrDataOffset);
    } else if (s.FieldCount > 1 && s.DataOrDataOffset < fieldIndices_.size()) {
      for (uint32_t f : fieldIndices_[s.DataOrDataOffset].Indices) each(f);
    }
  };
  auto childrenOf = [&](uint32_t structIndex) {
    std::vector<uint32_t> children;
    fieldsOf(structs_[structIndex], [&](uint32_t f) {
      if (f >= fields_.size()) return;
      const TGFF_Field& field = fields_[f];
      if (field.FieldType == gftStruct && field.DataOrDataOffset < structs_.size()) {
        children.push_back(field.DataOrDataOffset);
      } else if (field.FieldType == gftList && field.DataOrDataOffset < lists_.size()) {
        for (uint32_t e : lists_[field.DataOrDataOffset].StructIndices) {
          if (e < structs_.size()) children.push_back(e);
        }
      }
    });
    return children;
  };
  auto measure = [&](uint32_t structIndex) {
    Measure m;
    auto addChild = [&m](const Measure& child, uint64_t prefixBytes) {
      m.visits = SatAdd(m.visits, child.visits);
      m.values = SatAdd(m.values, child.values);
      m.pathBytes = SatAdd(m.pathBytes, SatAdd(child.pathBytes, SatMul(child.values, prefixBytes)));
    };
    fieldsOf(structs_[structIndex], [&](uint32_t f) {
      m.visits = SatAdd(m.visits, 1);
      if (f >= fields_.size()) return;
      const TGFF_Field& field = fields_[f];
      const uint64_t label = GetLabel(field.LabelIndex).size();
      if (field.FieldType == gftStruct) {
        if (field.DataOrDataOffset < structs_.size()) addChild(measures[field.DataOrDataOffset], label + 1);
      } else if (field.FieldType == gftList) {
        if (field.DataOrDataOffset >= lists_.size()) return;
        const TFieldIndex& elements = lists_[field.DataOrDataOffset].StructIndices;
        for (size_t n = 0; n < elements.size(); ++n) {
          if (elements[n] < structs_.size()) addChild(measures[elements[n]], label + 1 + DecimalDigits(n) + 1);
        }
      } else {
        m.values = SatAdd(m.values, 1);
        m.pathBytes = SatAdd(m.pathBytes, label);
      }
    });
    measures[structIndex] = m;
  };

  struct Frame {
    uint32_t structIndex;
    std::vector<uint32_t> children;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{0, childrenOf(0)});
  state[0] = kOpen;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      measure(top.structIndex);
      state[top.structIndex] = kDone;
      stack.pop_back();
      continue;
    }
    const uint32_t child = top.children[top.next++];
    if (state[child] == kOpen) {
      Raise(kErrStructCycle, "Invalid GFF file, struct " + std::to_string(child) + " contains itself!");
    }
    if (state[child] == kUnseen) {
      state[child] = kOpen;
      stack.push_back(Frame{child, childrenOf(child)});
    }
  }

  const Measure& root = measures[0];
  const uint64_t visitLimit = std::max<uint64_t>(kMinWalkVisitLimit, fields_.size());
  const uint64_t pathLimit = std::max<uint64_t>(kMinPathBytesLimit, kPathBytesPerField * fields_.size());
  if (root.visits > visitLimit || root.pathBytes > pathLimit) {
    Raise(kErrTooLarge, "Invalid GFF file, its structs are shared or nested so often that its tree is too large!");
  }
}

std::string TGFFFileHandler::SaveToBytes() {
  if (!loaded_) Raise(kErrNotLoaded, "Unable to save, no file has been loaded that can be saved!");

  common::ByteWriter structTable, fieldTable, fieldData, fieldIndexBlock, listIndexBlock;
  // Sized from the tables and, for the variable blocks, from the file as loaded: a large file is
  // built without growing and copying its blocks again and again.
  structTable.Reserve(size_t{kStructEntrySize} * structs_.size());
  fieldTable.Reserve(size_t{kFieldEntrySize} * fields_.size());
  fieldData.Reserve(std::min<size_t>(header_.FieldDataCount, loadedSize_));
  fieldIndexBlock.Reserve(std::min<size_t>(header_.FieldIndicesCount, loadedSize_));
  listIndexBlock.Reserve(std::min<size_t>(header_.ListIndicesCount, loadedSize_));
  for (const TGFF_Struct& s : structs_) {
    uint32_t value = s.DataOrDataOffset;
    if (s.FieldCount > 1) {
      if (s.DataOrDataOffset >= fieldIndices_.size()) {
        Raise(kErrWriteFieldIndexArray, "Invalid index encountered when writing FieldIndexArray data!");
      }
      value = static_cast<uint32_t>(fieldIndexBlock.Size());
      for (uint32_t index : fieldIndices_[s.DataOrDataOffset].Indices) fieldIndexBlock.U32(index);
    }
    structTable.U32(s.StructType);
    structTable.U32(value);
    structTable.U32(s.FieldCount);
  }
  for (const TGFF_Field& field : fields_) {
    fieldTable.U32(field.FieldType);
    fieldTable.U32(field.LabelIndex);
    if (IsSimpleType(field.FieldType)) {
      fieldTable.U32(SimpleSlot(field));
    } else if (IsComplexType(field.FieldType)) {
      fieldTable.U32(static_cast<uint32_t>(fieldData.Size()));
      WriteComplexValue(fieldData, field);
    } else if (field.FieldType == gftList) {
      if (field.DataOrDataOffset >= lists_.size()) {
        Raise(kErrWriteListIndexArray, "Invalid index encountered when writing ListIndexArray data!");
      }
      const TGFF_List& list = lists_[field.DataOrDataOffset];
      fieldTable.U32(static_cast<uint32_t>(listIndexBlock.Size()));
      // The count written is the number of indices that follow, so the record always reads back.
      listIndexBlock.U32(static_cast<uint32_t>(list.StructIndices.size()));
      for (uint32_t index : list.StructIndices) listIndexBlock.U32(index);
    } else {
      fieldTable.U32(field.DataOrDataOffset);
    }
  }

  const uint64_t total = uint64_t{kHeaderSize} + structTable.Size() + fieldTable.Size() +
                         uint64_t{kLabelSize} * labels_.size() + fieldData.Size() + fieldIndexBlock.Size() +
                         listIndexBlock.Size();
  if (total > std::numeric_limits<uint32_t>::max()) {
    Raise(kErrTooLarge, "Unable to save, the content is too large for a GFF file!");
  }

  TGFF_Header& h = header_;
  h.StructOffset = kHeaderSize;
  h.StructCount = static_cast<uint32_t>(structs_.size());
  h.FieldOffset = h.StructOffset + kStructEntrySize * h.StructCount;
  h.FieldCount = static_cast<uint32_t>(fields_.size());
  h.LabelOffset = h.FieldOffset + kFieldEntrySize * h.FieldCount;
  h.LabelCount = static_cast<uint32_t>(labels_.size());
  h.FieldDataOffset = h.LabelOffset + kLabelSize * h.LabelCount;
  h.FieldDataCount = static_cast<uint32_t>(fieldData.Size());
  h.FieldIndicesOffset = h.FieldDataOffset + h.FieldDataCount;
  h.FieldIndicesCount = static_cast<uint32_t>(fieldIndexBlock.Size());
  h.ListIndicesOffset = h.FieldIndicesOffset + h.FieldIndicesCount;
  h.ListIndicesCount = static_cast<uint32_t>(listIndexBlock.Size());

  // The tables were written from the same arrays the header counts; these guard that bookkeeping.
  if (structTable.Size() != uint64_t{kStructEntrySize} * h.StructCount) {
    Raise(kErrStructCountMismatch, "Data state unreliable. Header structcount does not match struct array size!");
  }
  if (fieldTable.Size() != uint64_t{kFieldEntrySize} * h.FieldCount) {
    Raise(kErrFieldCountMismatch, "Data state unreliable. Header fieldcount does not match field array size!");
  }
  if (labels_.size() != h.LabelCount) {
    Raise(kErrLabelCountMismatch, "Data state unreliable. Header labelcount does not match label array size!");
  }

  common::ByteWriter out;
  out.Reserve(static_cast<size_t>(total));
  out.Bytes(std::string_view(h.FileType.data(), h.FileType.size()));
  out.Bytes(std::string_view(h.FileVersion.data(), h.FileVersion.size()));
  for (uint32_t value :
       {h.StructOffset, h.StructCount, h.FieldOffset, h.FieldCount, h.LabelOffset, h.LabelCount, h.FieldDataOffset,
        h.FieldDataCount, h.FieldIndicesOffset, h.FieldIndicesCount, h.ListIndicesOffset, h.ListIndicesCount}) {
    out.U32(value);
  }
  out.Bytes(structTable.Data());
  out.Bytes(fieldTable.Data());
  for (const TLabel& label : labels_) out.Bytes(std::string_view(label.data(), label.size()));
  out.Bytes(fieldData.Data());
  out.Bytes(fieldIndexBlock.Data());
  out.Bytes(listIndexBlock.Data());
  return out.Take();
}

void TGFFFileHandler::SaveToFile(const std::filesystem::path& fileName) {
  // Every check runs before the file system is touched, so a refused save leaves no file behind.
  const std::string bytes = SaveToBytes();
  common::ClearReadOnly(fileName);
  common::AtomicFile::WriteWholeFile(fileName, bytes);
}

const TGFF_Field& TGFFFileHandler::GetField(int64_t i) const {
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
  const TLabel& label = labels_[static_cast<size_t>(i)];
  return std::string(common::TextUpToZero(std::string_view(label.data(), label.size())));
}

uint32_t TGFFFileHandler::FieldDataSize(const TGFF_Field& field) {
  switch (field.FieldType) {
    case gftDword64:
    case gftInt64:
    case gftDouble:
      return 8;
    case gftCExoString:
      return static_cast<uint32_t>(ValueOf<TGFF_CExoString>(field).Chars.size() + 4);
    case gftVoid:
      return static_cast<uint32_t>(ValueOf<TGFF_CVoid>(field).Bytes.size() + 4);
    case gftCResRef:
      return WrittenResRefLength(ValueOf<TGFF_CResRef>(field)) + 1;
    case gftCExoLocString:
      return static_cast<uint32_t>(WrittenLocStringTotalSize(ValueOf<TGFF_CExoLocString>(field)) + 4);
    case gftOrientation:
      return 16;
    case gftPosition:
      return 12;
    default:
      return 0;
  }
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

TGFF_Field& TGFFFileHandler::MutableField(uint32_t i) {
  GetField(i);
  return fields_[i];
}

bool TGFFFileHandler::SetFieldValue(std::string_view path, std::string_view value) {
  targetPath_ = std::string(path);
  newValue_ = std::string(value);
  valueTaken_ = false;
  const PathIndex::Entry* entry = Index().Find(targetPath_);
  if (entry == nullptr) return false;
  TGFF_Field& field = MutableField(entry->field);
  valueTaken_ = field.FieldType == gftCExoLocString ? SetLocStringValue(field) : SetValue(field);
  return true;
}

bool TGFFFileHandler::SetValue(TGFF_Field& field) {
  const std::string& v = newValue_;
  switch (field.FieldType) {
    case gftByte:
      return StoreIf(IsInteger(v), ValueOf<TGFF_SByte>(field).Value,
                     [&] { return static_cast<uint8_t>(IntegerValue(v)); });
    case gftChar:
      return StoreIf(!v.empty(), ValueOf<TGFF_SChar>(field).Value, [&] { return v[0]; });
    case gftWord:
      return StoreIf(IsInteger(v), ValueOf<TGFF_SWord>(field).Value,
                     [&] { return static_cast<uint16_t>(IntegerValue(v)); });
    case gftShort:
      return StoreIf(IsInteger(v), ValueOf<TGFF_SShort>(field).Value,
                     [&] { return static_cast<int16_t>(IntegerValue(v)); });
    case gftDword:
      return StoreIf(IsInteger(v), ValueOf<TGFF_SDWORD>(field).Value,
                     [&] { return static_cast<uint32_t>(IntegerValue(v)); });
    case gftInt:
      return StoreIf(IsInteger(v), ValueOf<TGFF_SInt>(field).Value, [&] { return IntegerValue(v); });
    case gftInt64:
      return StoreIf(IsInteger(v), ValueOf<TGFF_CInt64>(field).Value, [&] { return common::StrToInt64(v); });
    case gftFloat:
      return StoreIf(IsNumber(v), ValueOf<TGFF_SFloat>(field).Value, [&] { return TextToSingle(v); });
    case gftDouble:
      return StoreIf(IsNumber(v), ValueOf<TGFF_CDouble>(field).Value, [&] { return TextToDouble(v); });
    case gftCExoString:
      ValueOf<TGFF_CExoString>(field).SetText(v);
      return true;
    case gftCResRef:
      ValueOf<TGFF_CResRef>(field).SetResRef(v);
      return true;
    case gftOrientation:
    case gftPosition: {
      const size_t components = field.FieldType == gftOrientation ? 4 : 3;
      float* target = field.FieldType == gftOrientation ? ValueOf<TGFF_COrientation>(field).Value.data()
                                                        : ValueOf<TGFF_CPosition>(field).Value.data();
      const TStringTokenizer tokens(v, '|');
      if (static_cast<size_t>(tokens.Count()) != components) return false;
      // Every component is converted before any is stored, so a conversion error leaves the
      // field unchanged.
      std::array<float, 4> converted{};
      std::array<bool, 4> accepted{};
      for (size_t i = 0; i < components; ++i) {
        const std::string token = tokens.GetToken(static_cast<int32_t>(i));
        accepted[i] = IsNumber(token);
        if (accepted[i]) converted[i] = TextToSingle(token);
      }
      bool all = true;
      for (size_t i = 0; i < components; ++i) {
        if (accepted[i]) target[i] = converted[i];
        all = all && accepted[i];
      }
      return all;
    }
    default: // DWORD64 and VOID take no value from text
      return false;
  }
}

bool TGFFFileHandler::SetLocStringValue(TGFF_Field& field) {
  TGFF_CExoLocString& loc = ValueOf<TGFF_CExoLocString>(field);
  const std::string& path = targetPath_;
  const size_t open = path.find('(');
  const size_t close = path.find(')');
  // The selector runs from the first "(" through the first ")"; without a ")" after the "(" it is
  // empty and selects nothing.
  const std::string selector =
      (close != std::string::npos && close > open) ? path.substr(open, close - open + 1) : std::string();
  if (selector == "(strref)") {
    if (newValue_ == "-1") {
      loc.StringRef = 0xFFFFFFFF;
      return true;
    }
    return StoreIf(IsInteger(newValue_), loc.StringRef, [&] { return static_cast<uint32_t>(IntegerValue(newValue_)); });
  }
  if (selector.size() < 5 || selector.compare(0, 5, "(lang") != 0) return false;
  const std::string language = selector.substr(5, selector.size() - 6);
  if (!IsInteger(language)) return false;
  const uint32_t id = static_cast<uint32_t>(IntegerValue(language));
  bool selected = false;
  for (size_t k = 0; k < loc.SubStrings.size(); ++k) {
    if (loc.SubStrings[k].StringID != id) continue;
    loc.SetSubString(static_cast<int32_t>(k), newValue_);
    selected = true;
  }
  return selected;
}

// ---------------------------------------------------------------------------------------------
// Text tests and conversions

bool IsInteger(std::string_view text) noexcept {
  if (text.empty()) return false;
  if (text[0] != '-' && (text[0] < '0' || text[0] > '9')) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsNumber(std::string_view text) noexcept {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty()) return false;
  if (text.size() == 1) return digit(text[0]);
  if (text[0] != '-' && !digit(text[0])) return false;
  if (!digit(text.back())) return false;
  return std::all_of(text.begin() + 1, text.end() - 1, [&](char c) { return digit(c) || c == '.' || c == ','; });
}

float TextToSingle(std::string_view text) { return DecimalToFloat<float>(text); }

double TextToDouble(std::string_view text) { return DecimalToFloat<double>(text); }

} // namespace kestrun
