/*
 * Records structs, fields, labels and lists as they are declared and turns them into file bytes on
 * request. GffStruct and GffList are light handles that hold an owner and an index; the content
 * itself sits in the builder's record tables, which all handles share. Adding a field appends one
 * record and notes its index in the struct. Build first fills the three variable-size data blocks
 * and remembers where each record landed, then computes the block offsets, and then writes header,
 * tables and blocks.
 */
#include "tests/support/GffBuilder.h"

#include <algorithm>
#include <bit>

namespace testsupport {

namespace {

// Shifting byte by byte gives little-endian output whatever the byte order of the host.
void AppendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(static_cast<uint8_t>(v >> (8 * i))));
}

void AppendU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(static_cast<uint8_t>(v >> (8 * i))));
}

constexpr uint32_t kStructType = 14;
constexpr uint32_t kListType = 15;

} // namespace

// Reads from the highest byte down, so 78 56 34 12 gives 0x12345678. The at() calls throw
// std::out_of_range when the four bytes do not all lie inside the string.
uint32_t GetU32(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes.at(offset + static_cast<size_t>(i)));
  return v;
}

// Overwrites in place and never grows the string; an offset past the end throws from at(),
// possibly after some of the bytes were written.
void PutU32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + static_cast<size_t>(i)) = static_cast<char>(value >> (8 * i));
}

// ---------------------------------------------------------------------------------------------

GffStruct& GffStruct::Add(uint32_t type, std::string_view label, uint32_t slot, std::string data) {
  GffBuilder::FieldRec field;
  field.type = type;
  field.label = owner_->LabelFor(label);
  field.slot = slot;
  // These types keep their value in the field data block, and Build puts its offset in the slot.
  // The others, such as 8 (Float), fit in the slot itself.
  field.complex = type == 6 || type == 7 || (type >= 9 && type <= 13) || type == 16 || type == 17;
  field.data = std::move(data);
  // FieldCount() is the index the new record is about to get, so it must be noted before the
  // record is appended.
  owner_->structRecs_[index_].fields.push_back(owner_->FieldCount());
  owner_->fields_.push_back(std::move(field));
  return *this;
}

GffStruct& GffStruct::Byte(std::string_view label, uint8_t value) { return Add(0, label, value); }
// The cast to an unsigned byte stops sign extension: 0xE9 is stored as 0x000000E9 and not as
// 0xFFFFFFE9.
GffStruct& GffStruct::Char(std::string_view label, char value) { return Add(1, label, static_cast<uint8_t>(value)); }
GffStruct& GffStruct::Word(std::string_view label, uint16_t value) { return Add(2, label, value); }
// The upper half of the slot stays zero for negative values: -1234 is stored as 0x0000FB2E.
GffStruct& GffStruct::Short(std::string_view label, int16_t value) {
  return Add(3, label, static_cast<uint16_t>(value));
}
GffStruct& GffStruct::Dword(std::string_view label, uint32_t value) { return Add(4, label, value); }
GffStruct& GffStruct::Int(std::string_view label, int32_t value) { return Add(5, label, static_cast<uint32_t>(value)); }
GffStruct& GffStruct::Float(std::string_view label, float value) {
  return Add(8, label, std::bit_cast<uint32_t>(value));
}

// The slot passed here is only a placeholder, as Build writes the data offset for complex fields.
GffStruct& GffStruct::Dword64(std::string_view label, uint64_t value) {
  std::string data;
  AppendU64(data, value);
  return Add(6, label, 0, std::move(data));
}

GffStruct& GffStruct::Int64(std::string_view label, int64_t value) {
  std::string data;
  AppendU64(data, static_cast<uint64_t>(value));
  return Add(7, label, 0, std::move(data));
}

GffStruct& GffStruct::Double(std::string_view label, double value) {
  std::string data;
  AppendU64(data, std::bit_cast<uint64_t>(value));
  return Add(9, label, 0, std::move(data));
}

GffStruct& GffStruct::ExoString(std::string_view label, std::string_view text) {
  std::string data;
  AppendU32(data, static_cast<uint32_t>(text.size()));
  data.append(text);
  return Add(10, label, 0, std::move(data));
}

GffStruct& GffStruct::ResRef(std::string_view label, std::string_view text) {
  // The length prefix is one byte, so it holds the size modulo 256 while the whole text is
  // appended: 300 characters store 44.
  std::string data(1, static_cast<char>(static_cast<uint8_t>(text.size())));
  data.append(text);
  return Add(11, label, 0, std::move(data));
}

GffStruct& GffStruct::LocString(std::string_view label, uint32_t strRef, std::vector<GffSub> subs,
                                std::optional<int32_t> totalSize) {
  std::string body;
  for (const GffSub& sub : subs) {
    // The stored length and the characters can disagree on purpose: a negative length writes no
    // characters, and one longer than the text writes just the text there is.
    const int32_t length = sub.length.value_or(static_cast<int32_t>(sub.text.size()));
    AppendU32(body, sub.id);
    AppendU32(body, static_cast<uint32_t>(length));
    if (length > 0) body.append(sub.text.substr(0, static_cast<size_t>(length)));
  }
  std::string data;
  // The total leaves out its own four bytes: "Hello" and "Bonjour" give 8 + 13 + 15 = 36.
  AppendU32(data, static_cast<uint32_t>(totalSize.value_or(static_cast<int32_t>(8 + body.size()))));
  AppendU32(data, strRef);
  AppendU32(data, static_cast<uint32_t>(subs.size()));
  data += body;
  return Add(12, label, 0, std::move(data));
}

GffStruct& GffStruct::Void(std::string_view label, std::string_view bytes) {
  std::string data;
  AppendU32(data, static_cast<uint32_t>(bytes.size()));
  data.append(bytes);
  return Add(13, label, 0, std::move(data));
}

GffStruct& GffStruct::Orientation(std::string_view label, std::array<float, 4> value) {
  std::string data;
  for (float f : value) AppendU32(data, std::bit_cast<uint32_t>(f));
  return Add(16, label, 0, std::move(data));
}

GffStruct& GffStruct::Position(std::string_view label, std::array<float, 3> value) {
  std::string data;
  for (float f : value) AppendU32(data, std::bit_cast<uint32_t>(f));
  return Add(17, label, 0, std::move(data));
}

GffStruct& GffStruct::Struct(std::string_view label, uint32_t structType) {
  // The child must exist before the field that refers to it, because the field stores its index.
  // The returned reference stays valid as more structs are added, since the handles live in a
  // deque.
  GffStruct& child = owner_->NewStruct(structType);
  StructRef(label, child.Index());
  return child;
}

GffStruct& GffStruct::StructRef(std::string_view label, uint32_t structIndex) {
  return Add(kStructType, label, structIndex);
}

GffList& GffStruct::List(std::string_view label) {
  // Add leaves the new record last in the table, so back() and FieldCount() - 1 both mean this
  // field. The list flag makes Build replace the zero slot with an offset.
  Add(kListType, label, 0);
  owner_->fields_.back().list = true;
  owner_->lists_.push_back(GffList(*owner_, owner_->FieldCount() - 1));
  return owner_->lists_.back();
}

// Neither complex nor list is set, so Build writes the slot untouched even for a type that would
// normally hold an offset.
GffStruct& GffStruct::Raw(uint32_t fieldType, uint32_t labelIndex, uint32_t slot) {
  GffBuilder::FieldRec field;
  field.type = fieldType;
  field.label = labelIndex;
  field.slot = slot;
  owner_->structRecs_[index_].fields.push_back(owner_->FieldCount());
  owner_->fields_.push_back(std::move(field));
  return *this;
}

GffStruct& GffStruct::FieldRef(uint32_t fieldIndex) {
  // No new record is made, so several structs can share one field or one struct can list it twice.
  owner_->structRecs_[index_].fields.push_back(fieldIndex);
  return *this;
}

GffStruct& GffList::Add(uint32_t structType) {
  GffStruct& element = owner_->NewStruct(structType);
  AddRef(element.Index());
  return element;
}

GffList& GffList::AddRef(uint32_t structIndex) {
  // The field is reached by index each time because the record vector may move its elements as it
  // grows.
  owner_->fields_[field_].elements.push_back(structIndex);
  return *this;
}

// ---------------------------------------------------------------------------------------------

GffBuilder::GffBuilder(std::string_view fileType, std::string_view version) : fileType_(fileType), version_(version) {
  // Both texts are padded or cut to exactly four bytes, which the fixed header positions depend
  // on: "UTC" becomes "UTC " with a space.
  fileType_.resize(4, ' ');
  version_.resize(4, '\0');
  // The root has to be created first, as Root() returns the front handle and the root is struct 0.
  NewStruct(0xFFFFFFFF);
}

uint32_t GffBuilder::AddLabel(std::string_view text) {
  labels_.emplace_back(text);
  return static_cast<uint32_t>(labels_.size() - 1);
}

// Returns the first label with the same full text or appends a new one. Labels that differ only
// after 16 characters stay separate entries here, although Build writes the same 16 bytes for
// both.
uint32_t GffBuilder::LabelFor(std::string_view text) {
  const auto it = std::find(labels_.begin(), labels_.end(), text);
  if (it != labels_.end()) return static_cast<uint32_t>(it - labels_.begin());
  return AddLabel(text);
}

// The two containers grow together, so a handle and its record have the same position. Other code
// must not append to just one of them.
GffStruct& GffBuilder::NewStruct(uint32_t structType) {
  structRecs_.push_back(StructRec{structType, {}});
  structs_.push_back(GffStruct(*this, static_cast<uint32_t>(structRecs_.size() - 1)));
  return structs_.back();
}

std::string GffBuilder::Bytes(Order order) const { return Build(order, nullptr); }

// Runs a full build and drops the bytes. The result describes the builder as it is now, so
// anything added later makes it stale.
GffLayout GffBuilder::Layout() const {
  GffLayout layout;
  Build(Order::Canonical, &layout);
  return layout;
}

std::string GffBuilder::Build(Order order, GffLayout* layout) const {
  const bool scrambled = order == Order::Scrambled;
  // Gives the order in which records enter the blocks: for three records 0, 1, 2, or 2, 1, 0 when
  // scrambled.
  auto sequence = [scrambled](size_t count) {
    std::vector<size_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = scrambled ? count - 1 - i : i;
    return out;
  };

  // The three data blocks, with the position of every record inside its block.
  std::string fieldData, fieldIndices, listIndices;
  // Positions are kept by record number, so the tables below can be written in plain order
  // whatever order filled the blocks.
  std::vector<uint32_t> dataAt(fields_.size(), 0), listAt(fields_.size(), 0), indicesAt(structRecs_.size(), 0);
  for (size_t i : sequence(fields_.size())) {
    if (fields_[i].complex) {
      dataAt[i] = static_cast<uint32_t>(fieldData.size());
      fieldData += fields_[i].data;
    }
    if (fields_[i].list) {
      listAt[i] = static_cast<uint32_t>(listIndices.size());
      // The element count comes first, so an empty list still takes four bytes.
      AppendU32(listIndices, static_cast<uint32_t>(fields_[i].elements.size()));
      for (uint32_t e : fields_[i].elements) AppendU32(listIndices, e);
    }
  }
  for (size_t n : sequence(structRecs_.size())) {
    // A struct with a single field names it directly in its table entry and needs no index list;
    // one without fields leaves the position at 0.
    if (structRecs_[n].fields.size() > 1) {
      indicesAt[n] = static_cast<uint32_t>(fieldIndices.size());
      for (uint32_t f : structRecs_[n].fields) AppendU32(fieldIndices, f);
    }
  }

  // Three bytes also push the first data block off a 4-byte boundary.
  const std::string gap = scrambled ? std::string("\xEE\xEE\xEE", 3) : std::string();
  const uint32_t structOffset = 56;
  // With one struct, two fields and two labels, fields start at 68, labels at 92 and the data
  // blocks at 124.
  const uint32_t fieldOffset = structOffset + 12 * static_cast<uint32_t>(structRecs_.size());
  const uint32_t labelOffset = fieldOffset + 12 * static_cast<uint32_t>(fields_.size());
  const uint32_t blocksStart = labelOffset + 16 * static_cast<uint32_t>(labels_.size());
  uint32_t fieldDataOffset = 0, fieldIndicesOffset = 0, listIndicesOffset = 0;
  const auto gapSize = static_cast<uint32_t>(gap.size());
  // These sums must follow the same block order as the concatenation near the end, or the header
  // would point into the wrong block.
  if (scrambled) {
    listIndicesOffset = blocksStart + gapSize;
    fieldIndicesOffset = listIndicesOffset + static_cast<uint32_t>(listIndices.size()) + gapSize;
    fieldDataOffset = fieldIndicesOffset + static_cast<uint32_t>(fieldIndices.size()) + gapSize;
  } else {
    fieldDataOffset = blocksStart;
    fieldIndicesOffset = fieldDataOffset + static_cast<uint32_t>(fieldData.size());
    listIndicesOffset = fieldIndicesOffset + static_cast<uint32_t>(fieldIndices.size());
  }

  std::string out = fileType_ + version_;
  // The twelve values follow the order of the positions in gffheader, from kStructOffset at 8 to
  // kListIndicesCount at 52, and end the header at byte 56.
  for (uint32_t v :
       {structOffset, static_cast<uint32_t>(structRecs_.size()), fieldOffset, static_cast<uint32_t>(fields_.size()),
        labelOffset, static_cast<uint32_t>(labels_.size()), fieldDataOffset, static_cast<uint32_t>(fieldData.size()),
        fieldIndicesOffset, static_cast<uint32_t>(fieldIndices.size()), listIndicesOffset,
        static_cast<uint32_t>(listIndices.size())}) {
    AppendU32(out, v);
  }
  for (size_t n = 0; n < structRecs_.size(); ++n) {
    const StructRec& s = structRecs_[n];
    AppendU32(out, s.type);
    // The meaning of this value depends on the count after it: a field index for one field, a byte
    // offset into the field indices for more.
    AppendU32(out, s.fields.size() == 1 ? s.fields[0] : indicesAt[n]);
    AppendU32(out, static_cast<uint32_t>(s.fields.size()));
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldRec& f = fields_[i];
    AppendU32(out, f.type);
    AppendU32(out, f.label);
    AppendU32(out, f.complex ? dataAt[i] : f.list ? listAt[i] : f.slot);
  }
  for (const std::string& label : labels_) {
    // Exactly 16 bytes are written, so a label of 16 or more characters has no terminating zero.
    std::string padded = label.substr(0, 16);
    padded.resize(16, '\0');
    out += padded;
  }
  if (scrambled) {
    out += gap + listIndices + gap + fieldIndices + gap + fieldData;
  } else {
    out += fieldData + fieldIndices + listIndices;
  }

  if (layout != nullptr) {
    layout->structOffset = structOffset;
    layout->fieldOffset = fieldOffset;
    layout->labelOffset = labelOffset;
    layout->fieldDataOffset = fieldDataOffset;
    layout->fieldDataCount = static_cast<uint32_t>(fieldData.size());
    layout->fieldIndicesOffset = fieldIndicesOffset;
    layout->listIndicesOffset = listIndicesOffset;
  }
  return out;
}

void FillEveryFieldType(GffBuilder& b, int voidSize) {
  std::string voidBytes;
  // The bytes count up and start again after 255, so the content shows its own position within
  // each run of 256.
  for (int i = 0; i < voidSize; ++i) voidBytes.push_back(static_cast<char>(i % 256));
  GffStruct& root = b.Root();
  // 65000 and 4000000000 exceed the signed ranges of their widths, and several signed fields are
  // negative, so reading with the wrong signedness gives a different value.
  root.Byte("Byte", 200)
      .Char("Char", 'q')
      .Word("Word", 65000)
      .Short("Short", -1234)
      .Dword("Dword", 4000000000u)
      .Int("Int", -70000)
      .Dword64("Dword64", 0x0102030405060708ull)
      .Int64("Int64", -5)
      .Float("Float", 1.25f)
      .Double("Double", -2.5e300)
      .ExoString("ExoString", "Caf\xE9 au lait")
      .ResRef("ResRef", "nw_it_sword")
      .LocString("LocName", 1234, {{0, "Hello"}, {3, "Bonjour"}})
      .Void("Void", voidBytes)
      .Orientation("Orient", {0.0f, 0.5f, -0.25f, 1.0f})
      .Position("Pos", {1.0f, 2.0f, 3.5f});
  GffStruct& outer = root.Struct("Outer", 7);
  outer.Int("Inner", 3).ExoString("Text", "inside");
  GffList& items = root.List("Items");
  // Struct returns the new child, so Word lands in "Deep" and not in the list element. Numbering
  // follows creation: Outer is struct 1, the elements are 2 and 4, and Deep is 3.
  items.Add(1).ExoString("Name", "first").Struct("Deep", 9).Word("W", 1);
  items.Add(2).ExoString("Name", "second").LocString("Loc", 0xFFFFFFFF);
  root.List("Empty");
}

} // namespace testsupport
