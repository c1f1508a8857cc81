/*
 * Turns the tables a loaded TGFFFileHandler holds back into the bytes of a GFF file. SaveToBytes
 * fills one buffer per block (structs, fields, field data, field indices, list indices), then
 * derives the header from their sizes and joins everything in the order the offsets assume. In
 * memory a struct with several fields and a List field hold an index into fieldIndices_ or lists_,
 * while the file needs a byte offset into the matching block; that translation happens here.
 * SaveToFile puts the result on disk, and FieldDataSize tells how many bytes a single value takes
 * in the field data block.
 */
#include "patcher/formats/GffInternal.h"

#include "common/AtomicFile.h"
#include "common/ByteWriter.h"
#include "common/FileHelpers.h"

#include <bit>
#include <limits>

namespace kestrun {

using namespace gff;

namespace {

// What the writer writes for values whose length is stored beside them: the characters held decide,
// so a length field can never disagree with the bytes that follow it.
uint32_t WrittenResRefLength(const TGFF_CResRef& v) {
  // A ResRef's length is stored in one byte, so 300 characters would be written as the first 255
  // with length 255.
  return static_cast<uint32_t>(std::min<size_t>(v.Chars.size(), std::numeric_limits<uint8_t>::max()));
}

// A localised string is written with the substrings it holds; its TotalSize and every size derived
// from it follow those bytes, also when the stored TotalSize disagreed or a substring's Length was
// negative (such a substring holds no characters and is written with Length 0).
uint64_t WrittenLocStringTotalSize(const TGFF_CExoLocString& v) {
  // The starting 8 bytes are StringRef and the substring count, and each substring adds 8 for its
  // StringID and Length. TotalSize leaves out its own 4 bytes: substrings of 5 and 0 characters
  // give 8 + 13 + 8 = 29, while the whole value takes 33 bytes.
  uint64_t total = 8;
  for (const TGFF_CSubString& sub : v.SubStrings) total += 8 + sub.Chars.size();
  return total;
}

// Appends the value at the end of the buffer, so the caller must note the buffer's size beforehand
// to know where it starts. The order and width of the writes mirror ReadComplexValue, and both
// must change together, as must FieldDataSize.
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

// The inverse of ReadSimpleValue, for simple types only, since any type without a case is taken as
// a FLOAT. CHAR and SHORT pass through the unsigned type of their own width, which keeps the sign
// from spreading into the unused upper bytes: a SHORT of -2 gives 0x0000FFFE, not 0xFFFFFFFE. A
// FLOAT keeps its bit pattern, so 1.0 gives 0x3F800000.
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

} // namespace

std::string TGFFFileHandler::SaveToBytes() {
  if (!loaded_) Raise(kErrNotLoaded, "Unable to save, no file has been loaded that can be saved!");

  common::ByteWriter structTable, fieldTable, fieldData, fieldIndexBlock, listIndexBlock;
  // Sized from the tables and, for the variable blocks, from the file as loaded: a large file is
  // built without growing and copying its blocks again and again.
  structTable.Reserve(size_t{kStructEntrySize} * structs_.size());
  fieldTable.Reserve(size_t{kFieldEntrySize} * fields_.size());
  // These header counts are byte sizes claimed by the file, so the loaded size caps them and a
  // wrong count cannot reserve gigabytes. They are only hints, and the blocks may still outgrow
  // them.
  fieldData.Reserve(std::min<size_t>(header_.FieldDataCount, loadedSize_));
  fieldIndexBlock.Reserve(std::min<size_t>(header_.FieldIndicesCount, loadedSize_));
  listIndexBlock.Reserve(std::min<size_t>(header_.ListIndicesCount, loadedSize_));
  for (size_t n = 0; n < structs_.size(); ++n) {
    const TGFF_Struct& s = structs_[n];
    // The reader refuses a struct without fields, so such a file is never written.
    if (s.FieldCount == 0) {
      Raise(kErrEmptyStructOnSave, "Unable to save, struct " + std::to_string(n) + " has no fields!");
    }
    // With a single field this is the index of that field and is written unchanged. With several
    // it becomes the byte offset of the struct's index run: if the first two such structs have 3
    // and 2 fields, they get 0 and 12. The reader takes FieldCount indices from there, so the run
    // must hold exactly that many.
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
      // The offset is the block's size before the value is appended; taken afterwards it would
      // point past the value. The offset from loading is ignored, and fields that shared data in
      // the loaded file each get a copy of their own.
      fieldTable.U32(static_cast<uint32_t>(fieldData.Size()));
      WriteComplexValue(fieldData, field);
    } else if (field.FieldType == gftList) {
      if (field.DataOrDataOffset >= lists_.size()) {
        Raise(kErrWriteListIndexArray, "Invalid index encountered when writing ListIndexArray data!");
      }
      const TGFF_List& list = lists_[field.DataOrDataOffset];
      // Taken before the count is appended, because the reader expects the count at this offset. A
      // list of 2 structs takes 12 bytes, so the next list starts 12 further on.
      fieldTable.U32(static_cast<uint32_t>(listIndexBlock.Size()));
      // The count written is the number of indices that follow, so the record always reads back.
      listIndexBlock.U32(static_cast<uint32_t>(list.StructIndices.size()));
      for (uint32_t index : list.StructIndices) listIndexBlock.U32(index);
    } else {
      // A Struct field holds an index into the struct table, which means the same in memory and in
      // the file because structs are written in array order.
      fieldTable.U32(field.DataOrDataOffset);
    }
  }

  // Summed in 64 bits, before any header offset is computed. This also covers the block offsets
  // already narrowed to 32 bits above: a block big enough to wrap one pushes the total over the
  // limit, and the save is refused.
  const uint64_t total = uint64_t{kHeaderSize} + structTable.Size() + fieldTable.Size() +
                         uint64_t{kLabelSize} * labels_.size() + fieldData.Size() + fieldIndexBlock.Size() +
                         listIndexBlock.Size();
  if (total > std::numeric_limits<uint32_t>::max()) {
    Raise(kErrTooLarge, "Unable to save, the content is too large for a GFF file!");
  }

  // The header is updated in place, so it describes the new layout afterwards, while FileType and
  // FileVersion stay as loaded. Each block starts where the previous one ends: 2 structs and 3
  // fields of 12 bytes each put the structs at 56, the fields at 80 and the labels at 116.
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

  // The blocks must be appended in the order used for the offsets above, and the twelve header
  // values in the order Load reads them.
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

// Gives the bytes WriteComplexValue would append, length prefix included: a CExoString "sword"
// takes 4 + 5 = 9. Types that keep nothing in the field data block give 0.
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

} // namespace kestrun
