#pragma once

#include "common/Errors.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// The GFF handler's failures: a message and a code. The engine reports it as the message followed
// by " (GFF-" + code + ")".
class EGFFError : public common::ECodedError {
public:
  enum TCode : int32_t {
    kErrNotLoaded = 0,             // save without a loaded file
    kErrVersion = 1,               // not a GFF V3.2 file
    kErrEmptyStruct = 2,           // a struct without fields
    kErrNoRootStruct = 3,          // no struct at all
    kErrFieldType = 4,             // a field type above 17
    kErrExoStringLength = 6,       // a CExoString whose length runs past the end of the file
    kErrDataOffset = 7,            // a complex value starting beyond the end of the file
    kErrResRefLength = 8,          // a CResRef longer than 16 characters (a loaded file keeps its own)
    kErrVoidLength = 9,            // a VOID whose length runs past the end of the file
    kErrSubStringLength = 10,      // a localised substring whose length runs past the end of the file
    kErrFieldIndex = 11,           // GetField
    kErrStructIndex = 13,          // GetStruct
    kErrFieldIndexIndex = 14,      // GetFieldIndex
    kErrListIndex = 15,            // GetListIndex
    kErrWriteFieldIndexArray = 16, // save: a struct's field-index array out of range
    kErrWriteListIndexArray = 17,  // save: a list out of range
    kErrFieldCountMismatch = 18,   // save: bookkeeping of the field table
    kErrStructCountMismatch = 19,  // save: bookkeeping of the struct table
    kErrLabelCountMismatch = 20,   // save: bookkeeping of the label table
    kErrSubStringIndex = 21,       // SetSubString: no such substring
    kErrStructCycle = 22,          // "Invalid GFF file, struct " + n + " contains itself!"
    kErrBeyondEnd = 23,            // a table, list or value lies beyond the end of the file
    kErrTooLarge = 24,             // shared structs or data would make the tree too large to search or hold
    kErrEmptyStructOnSave = 25,    // save: an added struct got no field, so the file could not be read back
  };

  using common::ECodedError::ECodedError;
  // " (GFF-" + code + ")".
  std::optional<std::string> LogTag() const override { return " (GFF-" + std::to_string(Code()) + ")"; }
};

// The refusal of a ResRef value longer than 16 characters, code kErrResRefLength.
inline EGFFError ResRefTooLongError() {
  return EGFFError("Error loading CResRef field, string is too long!", EGFFError::kErrResRefLength);
}

// Field types as stored in a field's FieldType.
enum TGFFFieldType : uint32_t {
  gftByte = 0,
  gftChar = 1,
  gftWord = 2,
  gftShort = 3,
  gftDword = 4,
  gftInt = 5,
  gftDword64 = 6,
  gftInt64 = 7,
  gftFloat = 8,
  gftDouble = 9,
  gftCExoString = 10,
  gftCResRef = 11,
  gftCExoLocString = 12,
  gftVoid = 13,
  gftStruct = 14,
  gftList = 15,
  gftOrientation = 16,
  gftPosition = 17,
};

using TChars = std::string;                // 8-bit characters, kept as bytes
using TBytes = std::string;                // raw bytes
using TFieldIndex = std::vector<uint32_t>; // field or struct indices
using TLabel = std::array<char, 16>;       // a label's 16 bytes exactly as stored

// Base of every value a field can hold; owned by its TGFF_Field.
class TGFF_FieldData {
public:
  virtual ~TGFF_FieldData() = default;
};

class TGFF_SByte : public TGFF_FieldData {
public:
  uint8_t Value = 0;
};
class TGFF_SChar : public TGFF_FieldData {
public:
  char Value = 0;
};
class TGFF_SWord : public TGFF_FieldData {
public:
  uint16_t Value = 0;
};
class TGFF_SShort : public TGFF_FieldData {
public:
  int16_t Value = 0;
};
class TGFF_SDWORD : public TGFF_FieldData {
public:
  uint32_t Value = 0;
};
class TGFF_SInt : public TGFF_FieldData {
public:
  int32_t Value = 0;
};
class TGFF_SFloat : public TGFF_FieldData {
public:
  float Value = 0;
};
class TGFF_CDWORD64 : public TGFF_FieldData {
public:
  uint64_t Value = 0;
};
class TGFF_CInt64 : public TGFF_FieldData {
public:
  int64_t Value = 0;
};
class TGFF_CDouble : public TGFF_FieldData {
public:
  double Value = 0;
};

// Length always equals Chars.size(); the reader and SetText keep it so, and the writer writes the
// characters held.
class TGFF_CExoString : public TGFF_FieldData {
public:
  uint32_t Length = 0;
  TChars Chars;
  // Stores the whole text, with no length limit.
  void SetText(std::string_view text);
};

class TGFF_CResRef : public TGFF_FieldData {
public:
  uint8_t Length = 0;
  TChars Chars;
  // Stores the first 16 characters (at most) of the text with A-Z lowercased.
  void SetResRef(std::string_view text);
};

// One language entry of a localised string. A negative Length (possible only in a damaged file)
// holds no characters.
class TGFF_CSubString {
public:
  uint32_t StringID = 0;
  int32_t Length = 0;
  TChars Chars;
  void SetText(std::string_view text);
};

class TGFF_CExoLocString : public TGFF_FieldData {
public:
  int32_t TotalSize = 8; // as read; the writer writes the size of what it writes
  uint32_t StringRef = 0xFFFFFFFF;
  int32_t StringCount = 0;
  std::vector<TGFF_CSubString> SubStrings;
  // Sets the text of substring `index` and recomputes TotalSize. Raises EGFFError 21 for an index
  // below 0 or not below StringCount.
  void SetSubString(int32_t index, std::string_view text);
};

// Length always equals Bytes.size().
class TGFF_CVoid : public TGFF_FieldData {
public:
  uint32_t Length = 0;
  TBytes Bytes;
};

class TGFF_COrientation : public TGFF_FieldData {
public:
  std::array<float, 4> Value{};
};
class TGFF_CPosition : public TGFF_FieldData {
public:
  std::array<float, 3> Value{};
};

class TGFF_Header {
public:
  std::array<char, 4> FileType{};
  std::array<char, 4> FileVersion{};
  uint32_t StructOffset = 0;
  uint32_t StructCount = 0;
  uint32_t FieldOffset = 0;
  uint32_t FieldCount = 0;
  uint32_t LabelOffset = 0;
  uint32_t LabelCount = 0;
  uint32_t FieldDataOffset = 0;
  uint32_t FieldDataCount = 0;
  uint32_t FieldIndicesOffset = 0;
  uint32_t FieldIndicesCount = 0;
  uint32_t ListIndicesOffset = 0;
  uint32_t ListIndicesCount = 0;
};

// In memory, a struct with more than one field holds in DataOrDataOffset the position of its
// array in FieldIndices(); a struct with one field holds that field's index.
class TGFF_Struct : public TGFF_FieldData {
public:
  uint32_t StructType = 0;
  uint32_t DataOrDataOffset = 0;
  uint32_t FieldCount = 0;
};

// In memory, a List field holds in DataOrDataOffset the position of its list in Lists(), a Struct
// field its struct index, a simple or complex field the slot as read (its value is in Data).
class TGFF_Field {
public:
  uint32_t FieldType = 0;
  uint32_t LabelIndex = 0;
  uint32_t DataOrDataOffset = 0;
  std::unique_ptr<TGFF_FieldData> Data; // none for Struct and List fields

  // The value as class T, or nullptr when the field holds no value of that class.
  template <class T>
  const T* As() const noexcept {
    return dynamic_cast<const T*>(Data.get());
  }
  template <class T>
  T* As() noexcept {
    return dynamic_cast<T*>(Data.get());
  }
};

class TGFF_FieldIndex {
public:
  TFieldIndex Indices;
};

class TGFF_List : public TGFF_FieldData {
public:
  int32_t Count = 0;
  TFieldIndex StructIndices;
};

// The number texts a FLOAT, DOUBLE, Orientation or Position field takes: decimals only (the early
// form of instruction files), or also exponent notation (the form published mods use).
enum class TNumberSyntax { Decimal, DecimalOrExponent };

// One language text of a new localised string: `Language` is the substring's id (language id * 2 +
// gender).
struct TGFFLocText {
  uint32_t Language = 0;
  std::string Text;
};

// A field to add, as an instruction describes it. Every value is text, converted by the rules of
// SetFieldValue; a value the type cannot hold is refused instead of being cut to fit.
struct TGFFNewField {
  // The struct that receives the field, or the list that receives a struct: a path in the syntax of
  // SetFieldValue, the root struct when empty.
  std::string ParentPath{};
  // At most 16 characters; empty only for a struct added to a list.
  std::string Label{};
  TGFFFieldType Type = gftByte;
  // Numbers and texts: the value (Char: one character; DWORD64: digits). Void: hex digits, two per
  // byte, blanks between bytes allowed. Orientation "a|b|c|d", Position "a|b|c". Struct: its struct
  // id. ExoLocString: its StrRef ("-1" for none). List: not used.
  std::string Value{};
  // ExoLocString only: the substrings.
  std::vector<TGFFLocText> Texts{};
};

// Why a field that `field` describes could not be added to any file: a type above 17, a label over
// 16 characters, a value (a struct's id) its type cannot hold, with the words AddField refuses it
// with. Nothing when it could; where the field goes is the file's to say (AddField).
std::optional<std::string> NewFieldProblem(const TGFFNewField& field);

// How an addition ended.
enum TGFFAddOutcome {
  gaoAdded,          // a new field or list element was created
  gaoExistingSet,    // the parent struct already had a field of that label and type; its value was set
  gaoUnknownType,    // a field type above 17
  gaoParentMissing,  // no struct or list has the parent path
  gaoWrongParent,    // the parent path names a value field (or, for a list element, a struct)
  gaoLabelTooLong,   // a label of more than 16 characters
  gaoLabelMissing,   // an empty label for a field of a struct
  gaoNotListElement, // a list receives only structs without a label
  gaoTypeClash,      // the parent struct has a field of that label with another type
  gaoValueRefused,   // the value text is not one the type can hold
  gaoDamagedLabels,  // a new label would take the index that a field of a damaged file already refers to
};

struct TGFFAddResult {
  TGFFAddOutcome Outcome = gaoAdded;
  // The path of the created (or existing) field or list element, for nested additions and later
  // SetFieldValue calls; empty when refused.
  std::string Path;
  // Why it was refused, naming what is wrong, for a warning line; empty when done.
  std::string Message;

  bool Done() const noexcept { return Outcome == gaoAdded || Outcome == gaoExistingSet; }
};

// A GFF V3.2 file held in memory: its tables as read, with values changing and fields, structs and
// list elements added after a load. Saving writes the structs, fields and labels as read in the
// same order, the added ones after them, and rebuilds the field data, field indices and list
// indices blocks from the values held.
class TGFFFileHandler {
public:
  TGFFFileHandler();
  virtual ~TGFFFileHandler();
  TGFFFileHandler(const TGFFFileHandler&) = delete;
  TGFFFileHandler& operator=(const TGFFFileHandler&) = delete;

  // Empties the handler; afterwards it is not loaded.
  void Clear();

  // Replaces the content with the named file. Raises common::EFileOpenError when the file cannot
  // be read, EGFFError (codes 1 to 4, 6 to 10, 22 to 24) when it is not a usable GFF V3.2 file;
  // after a failure the handler is empty and not loaded.
  void LoadFromFile(const std::filesystem::path& fileName);
  // The same from bytes in memory; `sourceName` is only used in messages.
  void LoadFromBytes(std::string_view bytes, const std::string& sourceName = {});

  // Writes the whole content to the named file in one atomic replacement, clearing a read-only
  // permission first. Raises EGFFError 0 (and touches nothing) when no file is loaded, 25 (and
  // touches nothing) when an added struct has no field, 16 to 20 on inconsistent bookkeeping,
  // common::EFileCreateError/EInOutError from the file system. Updates Header() to the values
  // written.
  void SaveToFile(const std::filesystem::path& fileName);
  // The bytes SaveToFile writes; the same failures apart from the file system's.
  std::string SaveToBytes();

  // Sets the value of the first field, in depth-first file order, whose path is `path` (see
  // FindField). True when a field matched, even when the value text was refused and nothing
  // changed (ValueTaken tells). Raises EGFFError 11, 13, 14 or 15 when a damaged index lies on the
  // way before the match, 21 from SetSubString, and common::EConvertError for an integer or number
  // text that passes its test but does not convert.
  // `syntax` says which number texts a FLOAT, DOUBLE, Orientation or Position field takes.
  bool SetFieldValue(std::string_view path, std::string_view value, TNumberSyntax syntax = TNumberSyntax::Decimal);
  // Whether the last SetFieldValue changed its field to the whole value text. False when no field
  // matched, and when the field kept its value, or part of it, because the text does not suit it:
  // an integer or number field given other text, a "(strref)" selector given a non-number, a
  // "(lang" + N + ")" selector that selects no substring, another selector, a DWORD64 or VOID
  // field, an orientation or position with a component count or component refused.
  bool ValueTaken() const noexcept { return valueTaken_; }

  // The field SetFieldValue(path, ...) would change, or nullptr when none matches; a localised
  // string is found through its path followed by a "(...)" selector. Raises like SetFieldValue.
  const TGFF_Field* FindField(std::string_view path) const;

  // Adds the field `field` describes as the last field of its parent struct, or, for a Struct with
  // an empty label and a list as parent, as the list's last element (AddListElement). A label the
  // parent already has with the same type keeps its field and gets the value (gaoExistingSet: a
  // Struct its id, a localised string its StrRef and the languages named, a List nothing); any
  // refusal changes nothing. A struct added must get a field before the file is saved. Raises
  // std::logic_error when no file is loaded, EGFFError 11, 13, 14 or 15 when the tree holds a
  // damaged index.
  TGFFAddResult AddField(const TGFFNewField& field);
  // Appends a new, empty struct with the struct id `structId` (digits, 0 to 4294967295) to the list
  // at `listPath`; the result's Path names it. Raises as AddField.
  TGFFAddResult AddListElement(std::string_view listPath, std::string_view structId);
  // Takes back the struct at `path` when it is still empty and nothing but structs since taken back
  // was added after it: a struct without fields cannot be saved. False, changing nothing, otherwise.
  bool RemoveEmptyAddedStruct(std::string_view path);
  // The struct with the path `path` (the root for ""), or nullptr when none has it. Raises as
  // AddField.
  const TGFF_Struct* FindStruct(std::string_view path) const;

  // Calls `visit` for every field that holds a value (neither Struct nor List), depth-first in file
  // order, with its path: labels joined by "\", list elements as their 0-based number. Raises
  // EGFFError 11, 13, 14 or 15 at the first damaged index met.
  void WalkValueFields(const std::function<void(uint32_t fieldIndex, const std::string& path)>& visit) const;

  bool Loaded() const noexcept { return loaded_; }
  const TGFF_Header& Header() const noexcept { return header_; }
  const std::vector<TGFF_Struct>& Structs() const noexcept { return structs_; }
  const std::vector<TGFF_Field>& Fields() const noexcept { return fields_; }
  const std::vector<TLabel>& Labels() const noexcept { return labels_; }
  const std::vector<TGFF_FieldIndex>& FieldIndices() const noexcept { return fieldIndices_; }
  const std::vector<TGFF_List>& Lists() const noexcept { return lists_; }
  // The arguments of the last SetFieldValue.
  const std::string& TargetPath() const noexcept { return targetPath_; }
  const std::string& NewValue() const noexcept { return newValue_; }

  // Bounds-checked access; each raises EGFFError (11, 13, 14, 15) naming the index when it is
  // below 0 or beyond the last element.
  const TGFF_Field& GetField(int64_t i) const;
  const TGFF_Struct& GetStruct(int64_t i) const;
  const TGFF_FieldIndex& GetFieldIndex(int64_t i) const;
  const TGFF_List& GetListIndex(int64_t i) const;
  // Label i's text (bytes up to the first zero, at most 16), or "ERROR!" for an index out of range.
  std::string GetLabel(int64_t i) const;

  // Bytes the field occupies in the field data block when written (0 for types kept in the slot).
  static uint32_t FieldDataSize(const TGFF_Field& field);

private:
  class PathIndex;
  class Additions;
  struct Container;

  // What the walk meets: a value field, a struct it enters (the root with the path ""), a List field.
  enum class TWalkItem { Value, Struct, List };
  using WalkVisit = std::function<void(TWalkItem item, uint32_t index, const std::string& path)>;

  void Load(std::string_view bytes, const std::string& sourceName);
  void CheckTreeIsSearchable() const;
  // The walk behind WalkValueFields and the path index; `index` is a field index for values, a
  // struct index for structs and a position in Lists() for lists.
  void Walk(const WalkVisit& visit) const;
  const PathIndex& Index() const;
  PathIndex& MutableIndex();
  TGFF_Field& MutableField(uint32_t i);
  // Answers whether the field took the whole of NewValue().
  bool SetLocStringValue(TGFF_Field& field);
  // The additions' steps (GffAddField.cpp).
  std::optional<Container> FindParent(const std::string& path) const;
  TGFFAddResult ParentRefusal(const std::string& path) const;
  TGFFAddResult AddToStruct(const TGFFNewField& field, const Container& parent);
  TGFFAddResult AddElement(const std::string& listPath, uint32_t list, std::string_view structId);
  std::optional<uint32_t> FieldLabelled(uint32_t structIndex, const std::string& label, const std::string& path) const;
  TGFFAddResult SetExisting(const TGFFNewField& field, uint32_t fieldIndex, const std::string& path);
  uint32_t LabelIndexFor(const std::string& label);
  void AttachField(uint32_t structIndex, uint32_t fieldIndex);
  void DetachLastField(uint32_t structIndex);
  Additions& MutableAdditions();

  TGFF_Header header_;
  // Bytes of the file last loaded: bounds how much room a save reserves from the header's counts.
  size_t loadedSize_ = 0;
  std::vector<TGFF_Struct> structs_;
  std::vector<TGFF_Field> fields_;
  std::vector<TLabel> labels_;
  std::vector<TGFF_FieldIndex> fieldIndices_;
  std::vector<TGFF_List> lists_;
  bool loaded_ = false;
  std::string targetPath_;
  std::string newValue_;
  bool valueTaken_ = false;
  // Built on the first search after a load; kept up to date as fields are added.
  mutable std::unique_ptr<PathIndex> index_;
  // What additions need besides the path index; made by the first addition after a load.
  std::unique_ptr<Additions> additions_;
};

// True when the text is not empty, starts with "-" or a digit, and continues with digits only.
bool IsInteger(std::string_view text) noexcept;
// True for Decimal when the text is not empty, starts with "-" or a digit, has only digits, "." or
// "," in between, and ends with a digit. DecimalOrExponent also takes what authoring tools write for
// very small values: an optional sign, digits, an optional mark with digits, and an optional "E" or
// "e" with an optionally signed exponent ("1.22514845490862E-16").
bool IsNumber(std::string_view text, TNumberSyntax syntax = TNumberSyntax::Decimal) noexcept;
// 0 when IsNumber is false; otherwise the value with "." or "," as decimal mark, the same under
// every locale. A value too small to be told from zero is zero. Raises common::EConvertError
// "'%s' is not a valid floating point value" when the text holds two or more marks or the value is
// too large for the type.
float TextToSingle(std::string_view text, TNumberSyntax syntax = TNumberSyntax::Decimal);
double TextToDouble(std::string_view text, TNumberSyntax syntax = TNumberSyntax::Decimal);

} // namespace kestrun
