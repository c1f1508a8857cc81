#include "patcher/formats/GffInternal.h"

#include "common/ByteCursor.h"
#include "common/FileHelpers.h"

namespace kestrun {

using namespace gff;

namespace {

constexpr uint32_t kMaxExoStringLength = 2048;
constexpr int32_t kMaxSubStringLength = 2048;
constexpr uint32_t kMaxVoidLength = 4096;
constexpr uint32_t kLastFieldType = gftPosition;

// Bytes of memory a loaded substring costs beyond its characters; counted so that many fields
// sharing one huge localised string cannot make a small file fill the memory.
constexpr uint64_t kSubStringOverhead = 40;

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

} // namespace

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

} // namespace kestrun
