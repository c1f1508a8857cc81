#include "patcher/formats/GffInternal.h"

#include "common/ByteCursor.h"
#include "common/FileHelpers.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace kestrun {

using namespace gff;

namespace {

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

// The part of the file read while a complex value's data is looked for: a start beyond the end of
// the file has a code of its own.
constexpr const char* kComplexDataStart = "the start of a field's data";

// The one place where data missing at the end of the file becomes an EGFFError (the cursor checks
// every read): code 7 for a complex value that would start beyond the end, code 23 naming the part
// of the file for everything else.
[[noreturn]] void RaiseCutShort(const common::ECursorRange& e) {
  if (e.Section() == kComplexDataStart) {
    Raise(kErrDataOffset, "Error reading CExoString data offset! Specified offset lies beyond EOF.");
  }
  Raise(kErrBeyondEnd, "Invalid GFF file, " + e.Section() + " lies beyond the end of the file!");
}

// A simple value is held in the field's 4-byte slot, little-endian: BYTE and CHAR in its first
// byte, WORD and SHORT in its first two.
std::unique_ptr<TGFF_FieldData> ReadSimpleValue(uint32_t type, uint32_t slot) {
  switch (type) {
    case gftByte: {
      auto v = std::make_unique<TGFF_SByte>();
      v->Value = static_cast<uint8_t>(slot);
      return v;
    }
    case gftChar: {
      auto v = std::make_unique<TGFF_SChar>();
      v->Value = static_cast<char>(slot & 0xFF);
      return v;
    }
    case gftWord: {
      auto v = std::make_unique<TGFF_SWord>();
      v->Value = static_cast<uint16_t>(slot);
      return v;
    }
    case gftShort: {
      auto v = std::make_unique<TGFF_SShort>();
      v->Value = static_cast<int16_t>(slot & 0xFFFF);
      return v;
    }
    case gftDword: {
      auto v = std::make_unique<TGFF_SDWORD>();
      v->Value = slot;
      return v;
    }
    case gftInt: {
      auto v = std::make_unique<TGFF_SInt>();
      v->Value = static_cast<int32_t>(slot);
      return v;
    }
    default: {
      auto v = std::make_unique<TGFF_SFloat>();
      v->Value = std::bit_cast<float>(slot);
      return v;
    }
  }
}

std::unique_ptr<TGFF_FieldData> ReadComplexValue(uint32_t type, common::ByteCursor& c, LoadBudget& budget) {
  switch (type) {
    case gftDword64: {
      auto v = std::make_unique<TGFF_CDWORD64>();
      v->Value = c.U64();
      return v;
    }
    case gftInt64: {
      auto v = std::make_unique<TGFF_CInt64>();
      v->Value = static_cast<int64_t>(c.U64());
      return v;
    }
    case gftDouble: {
      auto v = std::make_unique<TGFF_CDouble>();
      v->Value = c.F64();
      return v;
    }
    case gftCExoString: {
      auto v = std::make_unique<TGFF_CExoString>();
      v->Length = c.U32();
      if (v->Length > c.Remaining()) Raise(kErrExoStringLength, "Error loading CExoString field, text is too long!");
      const std::string_view chars = c.Bytes(v->Length);
      budget.Spend(v->Length);
      v->Chars = TChars(chars);
      return v;
    }
    case gftCResRef: {
      auto v = std::make_unique<TGFF_CResRef>();
      v->Length = c.U8();
      // Published files hold longer ResRefs than a patch may set; they are kept as they are.
      v->Chars = TChars(c.Bytes(v->Length));
      return v;
    }
    case gftCExoLocString: {
      auto v = std::make_unique<TGFF_CExoLocString>();
      v->TotalSize = c.I32();
      v->StringRef = c.U32();
      const uint32_t count = c.U32();
      // Each substring takes at least 8 bytes, so a count the rest of the file cannot hold is
      // refused before anything is allocated; this also refuses negative counts.
      c.Require(size_t{count} * 8);
      budget.Spend(uint64_t{count} * kSubStringOverhead);
      v->StringCount = static_cast<int32_t>(count);
      v->SubStrings.resize(count);
      for (TGFF_CSubString& sub : v->SubStrings) {
        sub.StringID = c.U32();
        sub.Length = c.I32();
        if (sub.Length > 0) {
          if (static_cast<size_t>(sub.Length) > c.Remaining()) {
            Raise(kErrSubStringLength, "Error loading CExoLocString substring, text is too long!");
          }
          const std::string_view chars = c.Bytes(static_cast<size_t>(sub.Length));
          budget.Spend(static_cast<uint64_t>(sub.Length));
          sub.Chars = TChars(chars);
        }
      }
      return v;
    }
    case gftVoid: {
      auto v = std::make_unique<TGFF_CVoid>();
      v->Length = c.U32();
      if (v->Length > c.Remaining()) {
        Raise(kErrVoidLength, "Oops. Read buffer capacity exceeded when loading Void data! Please report this ASAP!");
      }
      const std::string_view bytes = c.Bytes(v->Length);
      budget.Spend(v->Length);
      v->Bytes = TBytes(bytes);
      return v;
    }
    case gftOrientation: {
      auto v = std::make_unique<TGFF_COrientation>();
      for (float& f : v->Value) f = c.F32();
      return v;
    }
    default: {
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
    RaiseCutShort(e);
  } catch (...) {
    // A half-read file is never searched or saved.
    Clear();
    throw;
  }
  loaded_ = true;
}

void TGFFFileHandler::Load(std::string_view bytes, const std::string& sourceName) {
  common::ByteCursor c(bytes, sourceName);
  common::ReadTag(c, header_.FileType);
  common::ReadTag(c, header_.FileVersion);
  if (common::TagText(header_.FileVersion) != "V3.2") {
    Raise(kErrVersion, "Invalid file version. Loaded file is not in GFF V3.2 format!");
  }
  loadedSize_ = bytes.size();
  LoadBudget budget;

  c.SetSection("the header");
  for (uint32_t* value :
       {&header_.StructOffset, &header_.StructCount, &header_.FieldOffset, &header_.FieldCount, &header_.LabelOffset,
        &header_.LabelCount, &header_.FieldDataOffset, &header_.FieldDataCount, &header_.FieldIndicesOffset,
        &header_.FieldIndicesCount, &header_.ListIndicesOffset, &header_.ListIndicesCount}) {
    *value = c.U32();
  }

  // A table's bytes are taken as a whole before anything is allocated for its entries; a table
  // without entries is not looked for.
  auto table = [&c](const char* section, uint32_t offset, uint32_t count, uint32_t entrySize) {
    if (count == 0) return common::ByteCursor(std::string_view());
    c.SetSection(section);
    c.Seek(offset);
    return common::ByteCursor(c.Bytes(size_t{entrySize} * count));
  };

  common::ByteCursor labelTable = table("the label table", header_.LabelOffset, header_.LabelCount, kLabelSize);
  labels_.resize(header_.LabelCount);
  for (TLabel& label : labels_) {
    const std::string_view raw = labelTable.Bytes(kLabelSize);
    std::copy(raw.begin(), raw.end(), label.begin());
  }

  if (header_.StructCount == 0) {
    Raise(kErrNoRootStruct, "Critical error, root struct of GFF file not present! Unable to proceed.");
  }
  common::ByteCursor structTable =
      table("the struct table", header_.StructOffset, header_.StructCount, kStructEntrySize);
  structs_.reserve(WithRoomForAdditions(header_.StructCount));
  for (uint32_t n = 0; n < header_.StructCount; ++n) {
    TGFF_Struct s;
    s.StructType = structTable.U32();
    s.DataOrDataOffset = structTable.U32();
    s.FieldCount = structTable.U32();
    if (s.FieldCount > 1) {
      c.SetSection("the field indices of struct", n);
      c.Seek(size_t{header_.FieldIndicesOffset} + s.DataOrDataOffset);
      c.Require(size_t{4} * s.FieldCount);
      budget.Spend(uint64_t{4} * s.FieldCount);
      TGFF_FieldIndex indices;
      indices.Indices.resize(s.FieldCount);
      for (uint32_t& index : indices.Indices) index = c.U32();
      fieldIndices_.push_back(std::move(indices));
      s.DataOrDataOffset = static_cast<uint32_t>(fieldIndices_.size() - 1);
    } else if (s.FieldCount == 0) {
      Raise(kErrEmptyStruct, "Error reading struct " + std::to_string(n) + ", struct contained no fields!");
    }
    structs_.push_back(s);
  }

  common::ByteCursor fieldTable = table("the field table", header_.FieldOffset, header_.FieldCount, kFieldEntrySize);
  fields_.reserve(WithRoomForAdditions(header_.FieldCount));
  for (uint32_t i = 0; i < header_.FieldCount; ++i) {
    TGFF_Field field;
    field.FieldType = fieldTable.U32();
    field.LabelIndex = fieldTable.U32();
    field.DataOrDataOffset = fieldTable.U32();
    if (field.FieldType > kLastFieldType) {
      Raise(kErrFieldType, "Invalid field type encountered when reading field " + std::to_string(i) + " data!");
    }
    if (IsSimpleType(field.FieldType)) {
      field.Data = ReadSimpleValue(field.FieldType, field.DataOrDataOffset);
    } else if (IsComplexType(field.FieldType)) {
      c.SetSection(kComplexDataStart);
      c.Seek(size_t{header_.FieldDataOffset} + field.DataOrDataOffset);
      c.SetSection("the data of field", i);
      field.Data = ReadComplexValue(field.FieldType, c, budget);
    } else if (field.FieldType == gftList) {
      c.SetSection("the list of field", i);
      c.Seek(size_t{header_.ListIndicesOffset} + field.DataOrDataOffset);
      const uint32_t count = c.U32();
      c.Require(size_t{4} * count);
      budget.Spend(uint64_t{4} * count);
      TGFF_List list;
      list.Count = static_cast<int32_t>(count);
      list.StructIndices.resize(count);
      for (uint32_t& index : list.StructIndices) index = c.U32();
      lists_.push_back(std::move(list));
      field.DataOrDataOffset = static_cast<uint32_t>(lists_.size() - 1);
    }
    fields_.push_back(std::move(field));
  }
}

} // namespace kestrun
