/*
 * Turns a loaded GFF into tab-separated text lines. The handler's walk supplies each value field
 * with its path, the field's type selects how its value is written, and localised strings are
 * split into several lines. GffChanges parses this text again, so the two tabs and the single line
 * per value are a format it depends on.
 */
#include "patcher/formats/GffDump.h"

#include "common/DisplayText.h"

#include <array>
#include <charconv>
#include <sstream>
#include <string>

namespace kestrun {

namespace {

// The shortest plain decimal (no exponent) that reads back to the same value, so the text can be
// copied into an instruction file as it is; to_chars ignores the locale.
template <class Float>
std::string Number(Float value) {
  std::array<char, 512> buffer{}; // the longest double in fixed notation takes about 330 characters
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  // to_chars writes no terminating zero, so the length comes from `result.ptr`.
  return std::string(buffer.data(), result.ptr);
}

// Joins the components with "|" and none at the ends: 1, 0, 0.5 gives "1|0|0.5".
template <size_t N>
std::string Vector(const std::array<float, N>& components) {
  std::string text;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) text += '|';
    text += Number(components[i]);
  }
  return text;
}

// The type picks the value class to read, so each case must name the class that belongs to its
// type. Localised strings have no case because DumpGff writes them itself.
std::string ValueText(const TGFF_Field& field) {
  switch (field.FieldType) {
    case gftByte:
      return std::to_string(field.As<TGFF_SByte>()->Value);
    case gftChar:
      // Passed on as a one-character string so that a tab or line break stored here is escaped and
      // cannot split the line.
      return common::DisplayText(std::string(1, field.As<TGFF_SChar>()->Value));
    case gftWord:
      return std::to_string(field.As<TGFF_SWord>()->Value);
    case gftShort:
      return std::to_string(field.As<TGFF_SShort>()->Value);
    case gftDword:
      return std::to_string(field.As<TGFF_SDWORD>()->Value);
    case gftInt:
      return std::to_string(field.As<TGFF_SInt>()->Value);
    case gftDword64:
      return std::to_string(field.As<TGFF_CDWORD64>()->Value);
    case gftInt64:
      return std::to_string(field.As<TGFF_CInt64>()->Value);
    case gftFloat:
      return Number(field.As<TGFF_SFloat>()->Value);
    case gftDouble:
      return Number(field.As<TGFF_CDouble>()->Value);
    case gftCExoString:
      return common::DisplayText(field.As<TGFF_CExoString>()->Chars);
    case gftCResRef:
      return common::DisplayText(field.As<TGFF_CResRef>()->Chars);
    case gftVoid:
      return common::HexText(field.As<TGFF_CVoid>()->Bytes);
    case gftOrientation:
      return Vector(field.As<TGFF_COrientation>()->Value);
    case gftPosition:
      return Vector(field.As<TGFF_CPosition>()->Value);
    default:
      // A type without a case still gets its line, with nothing after the second tab.
      return {};
  }
}

void Line(std::ostream& out, const std::string& path, std::string_view type, const std::string& value) {
  // Backslashes stay single in the path because they separate its parts; doubled, they would no
  // longer match the path a search uses.
  out << common::DisplayText(path, common::Backslashes::Kept) << '\t' << type << '\t' << value << '\n';
}

} // namespace

std::string_view GffTypeName(uint32_t fieldType) {
  // The position in the table is the type number, from 0 for BYTE to 17 for Position, so the order
  // must not change.
  static constexpr std::array<std::string_view, 18> kNames = {
      "BYTE",   "CHAR",       "WORD",    "SHORT",         "DWORD", "INT",    "DWORD64", "INT64",       "FLOAT",
      "DOUBLE", "CExoString", "CResRef", "CExoLocString", "VOID",  "Struct", "List",    "Orientation", "Position"};
  return fieldType < kNames.size() ? kNames[fieldType] : std::string_view("UNKNOWN");
}

void DumpGff(const TGFFFileHandler& gff, std::ostream& out) {
  gff.WalkValueFields([&](uint32_t fieldIndex, const std::string& path) {
    const TGFF_Field& field = gff.GetField(fieldIndex);
    const std::string_view type = GffTypeName(field.FieldType);
    if (field.FieldType != gftCExoLocString) {
      Line(out, path, type, ValueText(field));
      return;
    }
    // Both numbers are shown as the signed 32-bit texts an instruction file sets them with, so
    // StringRef 0xFFFFFFFF (no string) reads -1.
    const TGFF_CExoLocString& loc = *field.As<TGFF_CExoLocString>();
    // This line is written even without substrings, so the field always shows up. A field "Name"
    // gives "Name(strref)", and the path index finds it again by cutting the path at the first
    // "(".
    Line(out, path + "(strref)", type, std::to_string(static_cast<int32_t>(loc.StringRef)));
    for (const TGFF_CSubString& sub : loc.SubStrings) {
      Line(out, path + "(lang" + std::to_string(static_cast<int32_t>(sub.StringID)) + ")", type,
           common::DisplayText(sub.Chars));
    }
  });
}

// If the walk raises an error, the lines collected so far are lost with the local stream; the
// stream overload leaves them with the caller.
std::string DumpGff(const TGFFFileHandler& gff) {
  std::ostringstream out;
  DumpGff(gff, out);
  return out.str();
}

} // namespace kestrun
