/*
 * Adds fields and list elements to a loaded GFF file in memory, or sets a field that is already
 * there. Type and label are checked first, then the parent is looked up by path and the value text
 * converted aside; the tables grow only after that, so a refusal leaves them as they were. The
 * path index is updated along with the tables, or dropped to be built again. Newly added structs
 * are kept on a stack, from which the newest can be taken back while it is empty.
 */
#include "patcher/formats/GffInternal.h"

#include "common/ByteCursor.h"
#include "common/Errors.h"
#include "common/Text.h"
#include "patcher/formats/GffDump.h"

#include <charconv>
#include <limits>

namespace kestrun {

using namespace gff;

namespace {

// Additions are written only by the form of instruction files that published mods use, whose
// authoring tools write very small numbers in exponent notation.
constexpr TNumberSyntax kAddedNumbers = TNumberSyntax::DecimalOrExponent;

TGFFAddResult Refused(TGFFAddOutcome outcome, std::string message) {
  return TGFFAddResult{outcome, {}, std::move(message)};
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string FieldOfType(uint32_t type) { return "a field of type " + std::string(GffTypeName(type)); }

// Both bounds are inclusive. int64_t cannot hold the upper bound of gftDword64, so that type has
// no range here and is parsed by TakeDword64.
struct IntegerRange {
  int64_t min;
  int64_t max;
};

// The numbers an integer field (or a struct id) can hold; values outside are refused, not cut.
std::optional<IntegerRange> IntegerRangeOf(uint32_t type) {
  switch (type) {
    case gftByte:
      return IntegerRange{0, std::numeric_limits<uint8_t>::max()};
    case gftWord:
      return IntegerRange{0, std::numeric_limits<uint16_t>::max()};
    case gftShort:
      return IntegerRange{std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
    case gftDword:
    case gftStruct:
      return IntegerRange{0, std::numeric_limits<uint32_t>::max()};
    case gftInt:
      return IntegerRange{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case gftInt64:
      return IntegerRange{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    default:
      return std::nullopt;
  }
}

// What a value text of the type must be, as a warning names it.
std::string ExpectedValue(uint32_t type) {
  // Integer types take their wording from the range, so a byte field expects "a whole number from
  // 0 to 255"; the switch words the others.
  if (const auto range = IntegerRangeOf(type)) {
    return "a whole number from " + std::to_string(range->min) + " to " + std::to_string(range->max);
  }
  switch (type) {
    case gftChar:
      return "one character";
    case gftDword64:
      return "a whole number from 0 to " + std::to_string(std::numeric_limits<uint64_t>::max());
    case gftFloat:
    case gftDouble:
      return "a number";
    case gftCExoLocString:
      return "a StrRef (a whole number, or -1 for none)";
    case gftVoid:
      return "hex digits (two per byte)";
    case gftOrientation:
      return "4 numbers separated by \"|\"";
    case gftPosition:
      return "3 numbers separated by \"|\"";
    default:
      return "a value";
  }
}

std::string NotAValue(uint32_t type, std::string_view text) {
  return Quoted(text) + " is not " + ExpectedValue(type) + " for " + FieldOfType(type);
}

std::string TooLong(uint32_t type, size_t length, size_t limit, const char* units) {
  return FieldOfType(type) + " holds at most " + std::to_string(limit) + " " + units + ", not " +
         std::to_string(length);
}

// Why the text is not a whole number within the type's range; nothing when it is one.
std::optional<std::string> IntegerProblem(uint32_t type, std::string_view text) {
  const std::optional<IntegerRange> range = IntegerRangeOf(type);
  // A type without an integer range raises no objection here; TakeValue goes on to the test for
  // that type.
  if (!range) return std::nullopt;
  if (!IsInteger(text)) return NotAValue(type, text);
  // An EConvertError raised here is turned into a refusal by TakeValueOrRefuse or StructIdProblem.
  const int64_t value = common::StrToInt64(text);
  // For a byte field "300" is a whole number but lies above 255, so it is refused instead of being
  // cut to 44.
  if (value < range->min || value > range->max) return NotAValue(type, text);
  return std::nullopt;
}

std::optional<std::string> TakeDword64(TGFF_CDWORD64& target, std::string_view text) {
  uint64_t value = 0;
  // Parsed as unsigned because the upper half of the range does not fit int64_t. from_chars
  // reports empty text and overflow through `ec`, and stops early at a stray character as in
  // "12x", which the comparison of `end` catches.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (!common::IsDigits(text) || ec != std::errc() || end != text.data() + text.size()) {
    return NotAValue(gftDword64, text);
  }
  target.Value = value;
  return std::nullopt;
}

// Gives 0 to 15, or -1 for a character that is no hex digit, which TakeHex recognises as below
// zero.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits per byte, blanks allowed between bytes: what the dump prints reads back.
std::optional<std::string> TakeHex(TGFF_CVoid& target, std::string_view text) {
  // Collected aside, so the target changes only when the whole text is good. Empty text gives zero
  // bytes.
  TBytes bytes;
  for (size_t i = 0; i < text.size();) {
    // A blank is skipped only where a pair could begin: "0A FF" gives the bytes 10 and 255, while
    // "0 A" is refused because a blank stands in place of the low digit.
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const int high = HexDigit(text[i]);
    // An odd number of digits leaves the last one without a partner; -1 then refuses the text
    // without reading past its end.
    const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (high < 0 || low < 0) return NotAValue(gftVoid, text);
    bytes.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  target.Bytes = std::move(bytes);
  target.Length = static_cast<uint32_t>(target.Bytes.size());
  return std::nullopt;
}

// Sets the StrRef and each text: every substring of that language, or a new one when it has none.
std::optional<std::string> TakeLocString(TGFF_CExoLocString& target, const TGFFNewField& field) {
  // The StrRef is taken first, so a bad one is refused before the texts are touched.
  if (!SetStrRefFromText(target, field.Value)) return NotAValue(gftCExoLocString, field.Value);
  for (const TGFFLocText& text : field.Texts) {
    bool found = false;
    for (size_t k = 0; k < target.SubStrings.size(); ++k) {
      if (target.SubStrings[k].StringID != text.Language) continue;
      target.SetSubString(static_cast<int32_t>(k), text.Text);
      found = true;
    }
    if (found) continue;
    TGFF_CSubString added;
    added.StringID = text.Language;
    target.SubStrings.push_back(added);
    // The count follows the vector's size, so the new substring's index is the count less one: the
    // first one added to an empty string is number 0.
    target.StringCount = static_cast<int32_t>(target.SubStrings.size());
    target.SetSubString(target.StringCount - 1, text.Text);
  }
  return std::nullopt;
}

// Stores the described value in `field`, whose value object is fresh or a copy; nothing when it
// was taken, else why not. Raises common::EConvertError like SetFieldValue.
std::optional<std::string> TakeValue(TGFF_Field& field, const TGFFNewField& described) {
  const std::string& text = described.Value;
  const uint32_t type = field.FieldType;
  // Settles the range for integer types and lets the others through; an integer that passes still
  // has to be converted by SetValueFromText at the end.
  if (auto problem = IntegerProblem(type, text)) return problem;
  switch (type) {
    case gftChar:
      // The size counts bytes, so a character encoded in two bytes is refused as well.
      if (text.size() != 1) return NotAValue(type, text);
      break;
    case gftFloat:
    case gftDouble:
      if (!IsNumber(text, kAddedNumbers)) return NotAValue(type, text);
      break;
    case gftCResRef:
      if (text.size() > kMaxResRefLength) return TooLong(type, text.size(), kMaxResRefLength, "characters");
      break;
    case gftDword64:
      // This type, gftVoid and gftCExoLocString have parsers of their own and return from the
      // switch without reaching SetValueFromText.
      return TakeDword64(ValueOf<TGFF_CDWORD64>(field), text);
    case gftVoid:
      return TakeHex(ValueOf<TGFF_CVoid>(field), text);
    case gftCExoLocString:
      return TakeLocString(ValueOf<TGFF_CExoLocString>(field), described);
    case gftList: // a new list is empty; its elements are added to it
      return std::nullopt;
    default:
      break;
  }
  // Numbers use the same syntax here as in the IsNumber test above, so a text in exponent notation
  // that passes the one is read under the same rule by the other.
  if (!SetValueFromText(field, text, kAddedNumbers)) return NotAValue(type, text);
  return std::nullopt;
}

// The same; a text that passes its test but does not convert is refused with the conversion's
// message.
std::optional<std::string> TakeValueOrRefuse(TGFF_Field& field, const TGFFNewField& described) {
  try {
    return TakeValue(field, described);
  } catch (const common::EConvertError& e) {
    return std::string(e.what());
  }
}

// `id` is written only on success. Ids run from 0 to 4294967295, so "-1" is refused.
std::optional<std::string> StructIdProblem(std::string_view text, uint32_t& id) {
  try {
    if (auto problem = IntegerProblem(gftStruct, text)) return problem;
    id = static_cast<uint32_t>(common::StrToInt64(text));
    return std::nullopt;
  } catch (const common::EConvertError& e) {
    return std::string(e.what());
  }
}

// A new field's value object; Struct and List fields hold none.
std::unique_ptr<TGFF_FieldData> NewValueObject(uint32_t type) {
  switch (type) {
    case gftByte:
      return std::make_unique<TGFF_SByte>();
    case gftChar:
      return std::make_unique<TGFF_SChar>();
    case gftWord:
      return std::make_unique<TGFF_SWord>();
    case gftShort:
      return std::make_unique<TGFF_SShort>();
    case gftDword:
      return std::make_unique<TGFF_SDWORD>();
    case gftInt:
      return std::make_unique<TGFF_SInt>();
    case gftDword64:
      return std::make_unique<TGFF_CDWORD64>();
    case gftInt64:
      return std::make_unique<TGFF_CInt64>();
    case gftFloat:
      return std::make_unique<TGFF_SFloat>();
    case gftDouble:
      return std::make_unique<TGFF_CDouble>();
    case gftCExoString:
      return std::make_unique<TGFF_CExoString>();
    case gftCResRef:
      return std::make_unique<TGFF_CResRef>();
    case gftCExoLocString:
      return std::make_unique<TGFF_CExoLocString>();
    case gftVoid:
      return std::make_unique<TGFF_CVoid>();
    case gftOrientation:
      return std::make_unique<TGFF_COrientation>();
    case gftPosition:
      return std::make_unique<TGFF_CPosition>();
    // Structs and lists end here too; their fields refer to an entry of structs_ or lists_ by
    // index instead.
    default:
      return nullptr;
  }
}

// Stores the described value in the new field `added` of its type; a struct takes its id into
// `structId` instead. Nothing when taken, else why not.
std::optional<std::string> TakeNewValue(TGFF_Field& added, const TGFFNewField& field, uint32_t& structId) {
  // The type has to be set before the value is taken, because TakeValue chooses its parser by it,
  // and the value object has to exist for the parser to fill it.
  added.FieldType = field.Type;
  added.Data = NewValueObject(field.Type);
  return field.Type == gftStruct ? StructIdProblem(field.Value, structId) : TakeValueOrRefuse(added, field);
}

// The array starts as zeros, so a shorter label is padded with them. std::copy does not check the
// room in the target: the length must have passed DescriptionRefusal before.
TLabel LabelBytes(const std::string& text) {
  TLabel label{};
  std::copy(text.begin(), text.end(), label.begin());
  return label;
}

} // namespace

// Takes stock of the tables as they stand when first needed; from then on LabelIndexFor and
// RemoveEmptyAddedStruct keep the label map in step.
TGFFFileHandler::Additions::Additions(const std::vector<TLabel>& labels, const std::vector<TGFF_Field>& fields) {
  for (size_t i = 0; i < labels.size(); ++i) {
    const std::string_view text = common::TextUpToZero(std::string_view(labels[i].data(), labels[i].size()));
    // When a label text occurs twice in the table, emplace keeps the lower index, and new fields
    // use that one.
    labels_.emplace(std::string(text), static_cast<uint32_t>(i));
  }
  for (size_t f = 0; f < fields.size(); ++f) {
    // Notes fields that refer past the end of the label table, under the index they name: with 10
    // labels, a field naming label 12 is kept under 12. AddToStruct asks for these before it
    // appends a label.
    if (fields[f].LabelIndex >= labels.size())
      fieldsBeyondLabels_.emplace(fields[f].LabelIndex, static_cast<uint32_t>(f));
  }
}

std::optional<uint32_t> TGFFFileHandler::Additions::FieldBeyondLabels(uint32_t index) const {
  const auto it = fieldsBeyondLabels_.find(index);
  if (it == fieldsBeyondLabels_.end()) return std::nullopt;
  return it->second;
}

std::optional<uint32_t> TGFFFileHandler::Additions::FindLabel(const std::string& text) const {
  const auto it = labels_.find(text);
  if (it == labels_.end()) return std::nullopt;
  return it->second;
}

namespace {

// A field the described type or label rules out in any file; nothing when neither does.
std::optional<TGFFAddResult> DescriptionRefusal(const TGFFNewField& field) {
  // Neither test needs a loaded file, so NewFieldProblem and AddField share them and give the same
  // message.
  if (field.Type > gftPosition) {
    return Refused(gaoUnknownType, "field type " + std::to_string(field.Type) + " is not one of 0 to 17");
  }
  if (field.Label.size() > kMaxLabelLength) {
    return Refused(gaoLabelTooLong, "the label " + Quoted(field.Label) + " is longer than 16 characters");
  }
  return std::nullopt;
}

} // namespace

// Tries a description without any file: the value is converted into a throwaway field and only the
// refusal, if there is one, is returned. What depends on the parent, such as a missing label or a
// type clash, is not found here.
std::optional<std::string> NewFieldProblem(const TGFFNewField& field) {
  if (std::optional<TGFFAddResult> refused = DescriptionRefusal(field)) return refused->Message;
  // A list carries no value to test.
  if (field.Type == gftList) return std::nullopt;
  TGFF_Field added;
  uint32_t structId = 0;
  return TakeNewValue(added, field, structId);
}

// Calling this without a loaded file throws, as a mistake of the calling code, whereas a
// description that does not fit comes back as a result with an outcome and a message. A struct
// parent leads to AddToStruct, a list parent to AddElement.
TGFFAddResult TGFFFileHandler::AddField(const TGFFNewField& field) {
  if (!loaded_) throw std::logic_error("GFF field added without a loaded file");
  if (std::optional<TGFFAddResult> refused = DescriptionRefusal(field)) return *refused;
  const std::optional<Container> parent = FindParent(field.ParentPath);
  if (!parent) return ParentRefusal(field.ParentPath);
  if (!parent->isList) return AddToStruct(field, *parent);
  // Elements of a list are known by position, so only a struct without a label can go in; its
  // value text is then the struct id.
  if (field.Type != gftStruct || !field.Label.empty()) {
    return Refused(gaoNotListElement, "the list " + Quoted(field.ParentPath) +
                                          " takes only structs without a label, not " + FieldOfType(field.Type) +
                                          (field.Label.empty() ? "" : " labelled " + Quoted(field.Label)));
  }
  return AddElement(field.ParentPath, parent->index, field.Value);
}

// Adds a struct to a list without a full description. Unlike AddField, it refuses a path that
// leads to a struct, since there would be no label to add under.
TGFFAddResult TGFFFileHandler::AddListElement(std::string_view listPath, std::string_view structId) {
  if (!loaded_) throw std::logic_error("GFF list element added without a loaded file");
  const std::string path(listPath);
  const std::optional<Container> parent = FindParent(path);
  if (!parent) return ParentRefusal(path);
  if (!parent->isList) return Refused(gaoWrongParent, Quoted(path) + " is a struct, not a list");
  return AddElement(path, parent->index, structId);
}

const TGFF_Struct* TGFFFileHandler::FindStruct(std::string_view path) const {
  if (!loaded_) return nullptr;
  const std::optional<Container> found = FindParent(std::string(path));
  // Null stands for no loaded file, an unknown path and the path of a list alike. The pointer is
  // into structs_, so it is for use before the next addition or removal.
  return found && !found->isList ? &structs_[found->index] : nullptr;
}

std::optional<TGFFFileHandler::Container> TGFFFileHandler::FindParent(const std::string& path) const {
  const PathIndex& index = Index();
  // Asked before the lookup, so that a path is not reported missing on the word of an incomplete
  // index.
  index.RaiseIfIncomplete();
  const Container* found = index.FindContainer(path);
  // Copied out of the index, because an addition may drop the index while the caller still needs
  // the container.
  return found ? std::optional<Container>(*found) : std::nullopt;
}

// Expects that FindParent has already failed for the path. A path that names a value field is then
// a wrong parent, and one the index has no entry for is a missing parent.
TGFFAddResult TGFFFileHandler::ParentRefusal(const std::string& path) const {
  if (const PathIndex::Entry* entry = Index().Find(path)) {
    return Refused(gaoWrongParent,
                   Quoted(path) + " is " + FieldOfType(fields_[entry->field].FieldType) + ", not a struct or list");
  }
  return Refused(gaoParentMissing, "no struct or list has the path " + Quoted(path));
}

TGFFAddResult TGFFFileHandler::AddToStruct(const TGFFNewField& field, const Container& parent) {
  if (field.Label.empty()) {
    return Refused(gaoLabelMissing, FieldOfType(field.Type) +
                                        " in a struct needs a label; only a struct added to a "
                                        "list has none");
  }
  // The root's fields are named by their labels alone, every other struct's after its own path.
  const std::string path = parent.index == 0 ? field.Label : field.ParentPath + "\\" + field.Label;
  // Looked for before anything is converted: a label the struct already holds turns the addition
  // into setting that field, and SetExisting then compares the types.
  if (const std::optional<uint32_t> existing = FieldLabelled(parent.index, field.Label, path)) {
    return SetExisting(field, *existing, path);
  }

  TGFF_Field added;
  uint32_t structId = 0;
  // Converted while `added` is still a local, so a refusal has nothing to undo in the tables.
  if (const std::optional<std::string> problem = TakeNewValue(added, field, structId)) {
    return Refused(gaoValueRefused, *problem);
  }
  // Only a label new to the table can cause this clash. With 10 labels, the new one would get
  // index 10; if a damaged field already names label 10, it would suddenly carry the new label, so
  // the addition is refused.
  if (!MutableAdditions().FindLabel(field.Label)) {
    const auto nextLabel = static_cast<uint32_t>(labels_.size());
    if (const std::optional<uint32_t> user = MutableAdditions().FieldBeyondLabels(nextLabel)) {
      return Refused(gaoDamagedLabels, "the label " + Quoted(field.Label) + " cannot be added: field " +
                                           std::to_string(*user) + " already refers to label " +
                                           std::to_string(nextLabel) + ", beyond the file's label table");
    }
  }

  // Compared with the size further down to tell whether LabelIndexFor appended a label, which
  // removing the struct must then take back.
  const size_t labelsBefore = labels_.size();
  added.LabelIndex = LabelIndexFor(field.Label);
  Container created{field.Type == gftList, 0};
  if (field.Type == gftStruct) {
    // The size before the push is the index the new struct gets, and the field refers to the
    // struct by that index; the list branch works the same way.
    created.index = static_cast<uint32_t>(structs_.size());
    structs_.push_back(TGFF_Struct{});
    structs_.back().StructType = structId;
    added.DataOrDataOffset = created.index;
  } else if (field.Type == gftList) {
    created.index = static_cast<uint32_t>(lists_.size());
    lists_.emplace_back();
    added.DataOrDataOffset = created.index;
  }
  const auto fieldIndex = static_cast<uint32_t>(fields_.size());
  fields_.push_back(std::move(added));
  // The parent is passed by index and looked up anew, because a reference taken before the push to
  // structs_ might no longer hold.
  AttachField(parent.index, fieldIndex);

  PathIndex& index = MutableIndex();
  // The index is extended in place only when the parent is reached once and the index accepts the
  // path. Otherwise it is dropped, so that the next question builds it from the tables instead of
  // meeting one that lacks the new field.
  const bool indexKept =
      index.ReachedOnce(parent) && (field.Type == gftStruct || field.Type == gftList
                                        ? index.AddContainer(path, created)
                                        : index.AddValue(path, fieldIndex, field.Type == gftCExoLocString));
  if (!indexKept) index_.reset();

  Additions& additions = MutableAdditions();
  // A struct goes on top of the stack. Any other field empties it, because that field now lies
  // last in fields_, and taking back an earlier struct by popping the ends of the tables would
  // remove the wrong entries.
  if (field.Type == gftStruct) {
    additions.openStructs.push_back(Additions::AddedStruct{
        path, created.index, false, parent.index, labels_.size() > labelsBefore ? field.Label : std::string()});
  } else {
    additions.openStructs.clear();
  }
  return TGFFAddResult{gaoAdded, path, {}};
}

TGFFAddResult TGFFFileHandler::AddElement(const std::string& listPath, uint32_t list, std::string_view structId) {
  uint32_t id = 0;
  // Checked before the struct is pushed, so a refused id leaves no stray struct behind.
  if (const auto problem = StructIdProblem(structId, id)) return Refused(gaoValueRefused, *problem);
  const auto structIndex = static_cast<uint32_t>(structs_.size());
  structs_.push_back(TGFF_Struct{});
  structs_.back().StructType = id;
  TGFF_List& elements = lists_[list];
  elements.StructIndices.push_back(structIndex);
  elements.Count = static_cast<int32_t>(elements.StructIndices.size());
  // Elements are numbered from 0: the third one added to an empty "ItemList" gets the path
  // "ItemList\2".
  const std::string path = listPath + "\\" + std::to_string(elements.StructIndices.size() - 1);

  PathIndex& index = MutableIndex();
  if (!index.ReachedOnce(Container{true, list}) || !index.AddContainer(path, Container{false, structIndex})) {
    index_.reset();
  }
  // The label to take back is left empty, since an element has neither a field nor a label of its
  // own.
  MutableAdditions().openStructs.push_back(Additions::AddedStruct{path, structIndex, true, list, {}});
  return TGFFAddResult{gaoAdded, path, {}};
}

std::optional<uint32_t> TGFFFileHandler::FieldLabelled(uint32_t structIndex, const std::string& label,
                                                       const std::string& path) const {
  // Every field of the struct has its path in the index, so a path the index does not know spares
  // the look through the struct's fields.
  if (!Index().Knows(path)) return std::nullopt;
  // Reads the fields in the layout AttachField writes: one field directly, several through an
  // array. If the struct holds the label twice, the first field is returned.
  const TGFF_Struct& s = GetStruct(structIndex);
  if (s.FieldCount == 1) {
    if (GetLabel(GetField(s.DataOrDataOffset).LabelIndex) == label) return s.DataOrDataOffset;
  } else if (s.FieldCount > 1) {
    for (uint32_t f : GetFieldIndex(s.DataOrDataOffset).Indices) {
      if (GetLabel(GetField(f).LabelIndex) == label) return f;
    }
  }
  return std::nullopt;
}

TGFFAddResult TGFFFileHandler::SetExisting(const TGFFNewField& field, uint32_t fieldIndex, const std::string& path) {
  TGFF_Field& existing = fields_[fieldIndex];
  // An existing field keeps its type; a description of another type is refused before any value is
  // read.
  if (existing.FieldType != field.Type) {
    return Refused(gaoTypeClash, Quoted(path) + " is already " + FieldOfType(existing.FieldType) + ", not " +
                                     FieldOfType(field.Type));
  }
  // Only the id changes and the struct keeps its fields. For a list nothing changes at all: its
  // elements stay, and the result still says it was set, so callers can go on adding to it.
  if (field.Type == gftStruct) {
    uint32_t id = 0;
    if (const auto problem = StructIdProblem(field.Value, id)) return Refused(gaoValueRefused, *problem);
    structs_[existing.DataOrDataOffset].StructType = id;
  } else if (field.Type != gftList) {
    // The value is built aside, so a refused text leaves the field as it was; a localised string
    // keeps the languages the description does not name.
    TGFF_Field candidate;
    candidate.FieldType = existing.FieldType;
    candidate.Data = field.Type == gftCExoLocString
                         ? std::make_unique<TGFF_CExoLocString>(ValueOf<TGFF_CExoLocString>(existing))
                         : NewValueObject(field.Type);
    if (const auto problem = TakeValueOrRefuse(candidate, field)) return Refused(gaoValueRefused, *problem);
    // Only the value object is replaced. The field keeps its label and its place in the struct, so
    // the path index needs no update.
    existing.Data = std::move(candidate.Data);
  }
  return TGFFAddResult{gaoExistingSet, path, {}};
}

// Reuses a label the table already has, and otherwise appends it and records it, so a second field
// of that name shares the entry. AddToStruct must have ruled out a field that already refers to
// the new index.
uint32_t TGFFFileHandler::LabelIndexFor(const std::string& label) {
  Additions& additions = MutableAdditions();
  if (const std::optional<uint32_t> known = additions.FindLabel(label)) return *known;
  labels_.push_back(LabelBytes(label));
  const auto index = static_cast<uint32_t>(labels_.size() - 1);
  additions.AddLabel(label, index);
  return index;
}

// A struct's fields: its only field in DataOrDataOffset, or an array in FieldIndices() from the
// second field on.
void TGFFFileHandler::AttachField(uint32_t structIndex, uint32_t fieldIndex) {
  TGFF_Struct& s = structs_[structIndex];
  // For fields 7, 9 and 12 attached in turn, DataOrDataOffset is first 7, then the index of a new
  // array {7, 9}, and then that array becomes {7, 9, 12}. FieldCount decides how the value is
  // read, so it is raised last.
  if (s.FieldCount == 0) {
    s.DataOrDataOffset = fieldIndex;
  } else if (s.FieldCount == 1) {
    fieldIndices_.push_back(TGFF_FieldIndex{{s.DataOrDataOffset, fieldIndex}});
    s.DataOrDataOffset = static_cast<uint32_t>(fieldIndices_.size() - 1);
  } else {
    fieldIndices_[s.DataOrDataOffset].Indices.push_back(fieldIndex);
  }
  ++s.FieldCount;
}

// The last field attached to the struct, which is the last field of all; an array that held its
// fields from the second on was made for it, and is the last in FieldIndices().
void TGFFFileHandler::DetachLastField(uint32_t structIndex) {
  TGFF_Struct& s = structs_[structIndex];
  // Undoes one AttachField and needs at least one field in the struct. From {7, 9} it drops 9,
  // puts 7 back into DataOrDataOffset and removes the array, so a struct with one field again has
  // the layout made for one.
  if (s.FieldCount == 1) {
    s.DataOrDataOffset = 0;
  } else {
    TFieldIndex& indices = fieldIndices_[s.DataOrDataOffset].Indices;
    indices.pop_back();
    if (indices.size() == 1) {
      s.DataOrDataOffset = indices.front();
      fieldIndices_.pop_back();
    }
  }
  --s.FieldCount;
}

// Takes back the newest added struct, and only while its path is on top of the stack: its entries
// are then the last of their tables and can be popped. A false result means nothing was changed.
bool TGFFFileHandler::RemoveEmptyAddedStruct(std::string_view path) {
  if (!additions_ || additions_->openStructs.empty() || additions_->openStructs.back().path != path) return false;
  const Additions::AddedStruct added = additions_->openStructs.back();
  // A struct that has received fields stays, as removing it would leave them without an owner.
  if (structs_[added.structIndex].FieldCount != 0) return false;
  if (added.isElement) {
    TGFF_List& elements = lists_[added.parent];
    // The element was appended last, so dropping the last index removes it and leaves the numbers
    // of the others as they are.
    elements.StructIndices.pop_back();
    elements.Count = static_cast<int32_t>(elements.StructIndices.size());
  } else {
    DetachLastField(added.parent);
    fields_.pop_back();
    // An empty name means the label was in the table before the struct and may serve other fields,
    // so it stays. A label made for this struct goes from the table and the map together;
    // otherwise the map would give out an index past the table's end.
    if (!added.newLabel.empty()) {
      labels_.pop_back();
      additions_->ForgetLabel(added.newLabel);
    }
  }
  structs_.pop_back();
  // Uncovers the struct added before this one, which can then be taken back in turn if it is
  // empty.
  additions_->openStructs.pop_back();
  // The index cannot forget a path; it is built again when next asked.
  index_.reset();
  return true;
}

TGFFFileHandler::Additions& TGFFFileHandler::MutableAdditions() {
  // Built on first use, so the scan of labels and fields is paid once and only for a file that is
  // added to. AddToStruct reaches this before it appends a label, so the scan sees the table
  // without it.
  if (!additions_) additions_ = std::make_unique<Additions>(labels_, fields_);
  return *additions_;
}

} // namespace kestrun
