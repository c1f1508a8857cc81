#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Builds GFF V3.2 files in memory for tests, from a few lines of C++:
//
//   GffBuilder gff("UTC ");
//   gff.Root().Int("Hp", 7).ExoString("Name", "Tom");
//   gff.Root().Struct("Outer").Byte("Inner", 3);
//   GffList& items = gff.Root().List("Items");
//   items.Add().ResRef("Tag", "sword");
//   std::string bytes = gff.Bytes();
//
// Structs and fields are numbered in the order they are created (the root is struct 0). Labels
// are shared by fields with the same text. Values are written as given, without the reader's
// limits, so over-long texts and other damaged files can be built too.

class GffBuilder;
class GffList;

// One substring of a localised string. `length` replaces the stored Length (for example a negative
// one, which writes no characters).
struct GffSub {
  uint32_t id = 0;
  std::string text;
  std::optional<int32_t> length = std::nullopt;
};

class GffStruct {
public:
  GffStruct& Byte(std::string_view label, uint8_t value);
  GffStruct& Char(std::string_view label, char value);
  GffStruct& Word(std::string_view label, uint16_t value);
  GffStruct& Short(std::string_view label, int16_t value);
  GffStruct& Dword(std::string_view label, uint32_t value);
  GffStruct& Int(std::string_view label, int32_t value);
  GffStruct& Dword64(std::string_view label, uint64_t value);
  GffStruct& Int64(std::string_view label, int64_t value);
  GffStruct& Float(std::string_view label, float value);
  GffStruct& Double(std::string_view label, double value);
  GffStruct& ExoString(std::string_view label, std::string_view text);
  GffStruct& ResRef(std::string_view label, std::string_view text);
  // `totalSize` replaces the computed TotalSize (8 + the sum of 8 + Length over the substrings).
  GffStruct& LocString(std::string_view label, uint32_t strRef, std::vector<GffSub> subs = {},
                       std::optional<int32_t> totalSize = std::nullopt);
  GffStruct& Void(std::string_view label, std::string_view bytes);
  GffStruct& Orientation(std::string_view label, std::array<float, 4> value);
  GffStruct& Position(std::string_view label, std::array<float, 3> value);

  // Adds a Struct field holding a new struct and returns that struct.
  GffStruct& Struct(std::string_view label, uint32_t structType = 0);
  // Adds a List field and returns the list.
  GffList& List(std::string_view label);
  // Adds a Struct field that holds an existing (or out-of-range) struct index.
  GffStruct& StructRef(std::string_view label, uint32_t structIndex);
  // Adds a field written exactly as given: type, label index and 4-byte slot.
  GffStruct& Raw(uint32_t fieldType, uint32_t labelIndex, uint32_t slot);
  // Lists an existing (or out-of-range) field index as one more field of this struct.
  GffStruct& FieldRef(uint32_t fieldIndex);

  uint32_t Index() const { return index_; }

private:
  friend class GffBuilder;
  GffStruct(GffBuilder& owner, uint32_t index) : owner_(&owner), index_(index) {}
  GffStruct& Add(uint32_t type, std::string_view label, uint32_t slot, std::string data = {});

  GffBuilder* owner_;
  uint32_t index_;
};

class GffList {
public:
  // Appends a new struct as the next element and returns it.
  GffStruct& Add(uint32_t structType = 0);
  // Appends an existing (or out-of-range) struct index as the next element.
  GffList& AddRef(uint32_t structIndex);

private:
  friend class GffBuilder;
  friend class GffStruct;
  GffList(GffBuilder& owner, uint32_t field) : owner_(&owner), field_(field) {}

  GffBuilder* owner_;
  uint32_t field_;
};

// Where the blocks of a built file lie.
struct GffLayout {
  uint32_t structOffset = 0;
  uint32_t fieldOffset = 0;
  uint32_t labelOffset = 0;
  uint32_t fieldDataOffset = 0;
  uint32_t fieldDataCount = 0;
  uint32_t fieldIndicesOffset = 0;
  uint32_t listIndicesOffset = 0;
  // Byte offset of field i's 4-byte slot in the file.
  uint32_t SlotOf(uint32_t field) const { return fieldOffset + 12 * field + 8; }
  // Byte offset of struct n's entry in the file.
  uint32_t StructEntry(uint32_t n) const { return structOffset + 12 * n; }
};

class GffBuilder {
public:
  // Block order of the written file. Canonical: header, structs, fields, labels, field data (in
  // field order), field indices (in struct order), list indices (in field order), nothing shared
  // and no gaps. Scrambled: the same content with the three data blocks in reverse order, each
  // block's records in reverse order, and gap bytes between them.
  enum class Order { Canonical, Scrambled };

  explicit GffBuilder(std::string_view fileType = "GFF ", std::string_view version = "V3.2");

  GffStruct& Root() { return structs_.front(); }
  // Appends a label to the table (a duplicate or one no field uses); returns its index.
  uint32_t AddLabel(std::string_view text);
  // Creates a struct that no field holds yet (for StructRef/AddRef); returns it.
  GffStruct& NewStruct(uint32_t structType = 0);
  uint32_t FieldCount() const { return static_cast<uint32_t>(fields_.size()); }

  std::string Bytes(Order order = Order::Canonical) const;
  GffLayout Layout() const; // of the canonical file

private:
  friend class GffStruct;
  friend class GffList;

  struct FieldRec {
    uint32_t type = 0;
    uint32_t label = 0;
    uint32_t slot = 0;              // simple and raw fields; struct index of Struct fields
    std::string data;               // complex fields' field data
    std::vector<uint32_t> elements; // List fields
    bool complex = false;
    bool list = false;
  };
  struct StructRec {
    uint32_t type = 0;
    std::vector<uint32_t> fields;
  };

  uint32_t LabelFor(std::string_view text);
  std::string Build(Order order, GffLayout* layout) const;

  std::string fileType_;
  std::string version_;
  std::vector<std::string> labels_;
  std::vector<FieldRec> fields_;
  std::vector<StructRec> structRecs_;
  std::deque<GffStruct> structs_;
  std::deque<GffList> lists_;
};

// Little-endian access to built bytes, for damaging a file after it is built.
uint32_t GetU32(const std::string& bytes, size_t offset);
void PutU32(std::string& bytes, size_t offset, uint32_t value);

// Header positions of the GFF header's values.
namespace gffheader {
inline constexpr size_t kFileVersion = 4;
inline constexpr size_t kStructOffset = 8;
inline constexpr size_t kStructCount = 12;
inline constexpr size_t kFieldOffset = 16;
inline constexpr size_t kFieldCount = 20;
inline constexpr size_t kLabelOffset = 24;
inline constexpr size_t kLabelCount = 28;
inline constexpr size_t kFieldDataOffset = 32;
inline constexpr size_t kFieldDataCount = 36;
inline constexpr size_t kFieldIndicesOffset = 40;
inline constexpr size_t kFieldIndicesCount = 44;
inline constexpr size_t kListIndicesOffset = 48;
inline constexpr size_t kListIndicesCount = 52;
} // namespace gffheader

// A file holding every field type, a nested struct and a list whose elements hold structs; the
// VOID field holds `voidSize` bytes.
void FillEveryFieldType(GffBuilder& b, int voidSize = 4096);

} // namespace testsupport
