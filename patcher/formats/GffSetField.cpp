#include "patcher/formats/GffInternal.h"

#include "common/Errors.h"
#include "common/Text.h"
#include "patcher/formats/UStrTok.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace kestrun {

using namespace gff;

namespace {

// The run time's integer conversion of a text that passed IsInteger.
int32_t IntegerValue(std::string_view text) { return common::StrToInt32(text); }

// A DWORD holds 0 to 4294967295, and published files write the upper half unsigned; a negative
// text keeps its 32-bit meaning ("-1" is 4294967295). Anything beyond raises EConvertError.
uint32_t DwordValue(std::string_view text) {
  constexpr size_t kLongestDword = 10; // "4294967295"
  if (common::IsDigits(text) && text.size() <= kLongestDword) {
    const int64_t value = common::StrToInt64(text);
    if (value <= int64_t{UINT32_MAX}) return static_cast<uint32_t>(value);
  }
  return static_cast<uint32_t>(IntegerValue(text));
}

// Stores the converted text in `target` only when the text passed its type's test; answers that.
template <typename T, typename Convert>
bool StoreIf(bool accepted, T& target, Convert convert) {
  if (accepted) target = convert();
  return accepted;
}

// Whether a number text whose value does not fit its type is too small to be told from zero rather
// than too large: its first significant digit stands after the decimal mark once the exponent is
// applied. `number` has "." as its mark.
bool TooSmallToHold(std::string_view number) {
  const size_t exponentAt = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponentAt);
  int64_t exponent = 0;
  if (exponentAt != std::string_view::npos) {
    std::string_view digits = number.substr(exponentAt + 1);
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    // An exponent beyond 64 bits decides alone.
    if (ec == std::errc::result_out_of_range) exponent = digits[0] == '-' ? INT32_MIN : INT32_MAX;
  }
  const size_t mark = mantissa.find('.');
  const size_t integerEnd = mark == std::string_view::npos ? mantissa.size() : mark;
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return true;
  const int64_t magnitude =
      first < integerEnd ? static_cast<int64_t>(integerEnd - first) - 1 : -static_cast<int64_t>(first - integerEnd);
  return magnitude + exponent < 0;
}

template <class Float>
Float TextToFloat(std::string_view text, TNumberSyntax syntax) {
  if (!IsNumber(text, syntax)) return 0;
  // The mark is normalised to "." and read by from_chars, which never consults the process
  // locale; "1,5" and "1.5" therefore give the same value everywhere, and a second mark fails.
  std::string normalised(text.substr(text[0] == '+' ? 1 : 0));
  const size_t mark = normalised.find_first_of(".,");
  if (mark != std::string::npos) normalised[mark] = '.';
  const char* first = normalised.data();
  const char* last = first + normalised.size();
  Float value = 0;
  const std::chars_format format =
      syntax == TNumberSyntax::Decimal ? std::chars_format::fixed : std::chars_format::general;
  const auto [end, ec] = std::from_chars(first, last, value, format);
  if (end != last) throw common::EConvertError(common::InvalidFloatMessage(normalised));
  if (ec == std::errc::result_out_of_range) {
    // Too small to be told from zero is zero; too large to be held is not a valid value.
    if (!TooSmallToHold(normalised)) throw common::EConvertError(common::InvalidFloatMessage(normalised));
    return normalised[0] == '-' ? -Float(0) : Float(0);
  }
  if (ec != std::errc()) throw common::EConvertError(common::InvalidFloatMessage(normalised));
  return value;
}

// An optional sign, digits, an optional mark with digits, an optional "E" or "e" with an optionally
// signed exponent.
bool IsExponentNumber(std::string_view text) noexcept {
  size_t at = 0;
  const auto skipSign = [&] {
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  };
  const auto skipDigits = [&] {
    const size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at > start;
  };
  skipSign();
  if (!skipDigits()) return false;
  if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
    ++at;
    if (!skipDigits()) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    skipSign();
    if (!skipDigits()) return false;
  }
  return at == text.size();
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

TGFF_Field& TGFFFileHandler::MutableField(uint32_t i) {
  GetField(i);
  return fields_[i];
}

bool TGFFFileHandler::SetFieldValue(std::string_view path, std::string_view value, TNumberSyntax syntax) {
  targetPath_ = std::string(path);
  newValue_ = std::string(value);
  valueTaken_ = false;
  const PathIndex::Entry* entry = Index().Find(targetPath_);
  if (entry == nullptr) return false;
  TGFF_Field& field = MutableField(entry->field);
  valueTaken_ =
      field.FieldType == gftCExoLocString ? SetLocStringValue(field) : SetValueFromText(field, newValue_, syntax);
  return true;
}

bool gff::SetValueFromText(TGFF_Field& field, std::string_view v, TNumberSyntax syntax) {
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
      return StoreIf(IsInteger(v), ValueOf<TGFF_SDWORD>(field).Value, [&] { return DwordValue(v); });
    case gftInt:
      return StoreIf(IsInteger(v), ValueOf<TGFF_SInt>(field).Value, [&] { return IntegerValue(v); });
    case gftInt64:
      return StoreIf(IsInteger(v), ValueOf<TGFF_CInt64>(field).Value, [&] { return common::StrToInt64(v); });
    case gftFloat:
      return StoreIf(IsNumber(v, syntax), ValueOf<TGFF_SFloat>(field).Value, [&] { return TextToSingle(v, syntax); });
    case gftDouble:
      return StoreIf(IsNumber(v, syntax), ValueOf<TGFF_CDouble>(field).Value, [&] { return TextToDouble(v, syntax); });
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
        accepted[i] = IsNumber(token, syntax);
        if (accepted[i]) converted[i] = TextToSingle(token, syntax);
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
  if (selector == "(strref)") return SetStrRefFromText(loc, newValue_);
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

bool gff::SetStrRefFromText(TGFF_CExoLocString& loc, std::string_view text) {
  if (text == "-1") {
    loc.StringRef = 0xFFFFFFFF;
    return true;
  }
  return StoreIf(IsInteger(text), loc.StringRef, [&] { return static_cast<uint32_t>(IntegerValue(text)); });
}

// ---------------------------------------------------------------------------------------------
// Text tests and conversions

bool IsInteger(std::string_view text) noexcept {
  if (text.empty()) return false;
  if (text[0] != '-' && (text[0] < '0' || text[0] > '9')) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsNumber(std::string_view text, TNumberSyntax syntax) noexcept {
  if (syntax == TNumberSyntax::DecimalOrExponent && IsExponentNumber(text)) return true;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty()) return false;
  if (text.size() == 1) return digit(text[0]);
  if (text[0] != '-' && !digit(text[0])) return false;
  if (!digit(text.back())) return false;
  return std::all_of(text.begin() + 1, text.end() - 1, [&](char c) { return digit(c) || c == '.' || c == ','; });
}

float TextToSingle(std::string_view text, TNumberSyntax syntax) { return TextToFloat<float>(text, syntax); }

double TextToDouble(std::string_view text, TNumberSyntax syntax) { return TextToFloat<double>(text, syntax); }

} // namespace kestrun
