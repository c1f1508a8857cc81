/*
 * Builds JSON text by appending to strings. TJsonObject keeps its members as one finished,
 * comma-separated text, and Line only adds the braces, so it may be called at any point. Names and
 * texts both go through JsonString, but a name added twice appears twice.
 */
#include "common/cli/JsonLine.h"

#include "common/Cp1252.h"

#include <cstdio>

namespace common {

std::string JsonString(std::string_view text) {
  const std::string utf8 = Utf8OrCp1252(text);
  std::string out = "\"";
  out.reserve(utf8.size() + 2);
  for (char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void TJsonObject::Name(std::string_view name) {
  if (!members_.empty()) members_ += ',';
  members_ += JsonString(name);
  members_ += ':';
}

TJsonObject& TJsonObject::AddText(std::string_view name, std::string_view text) {
  Name(name);
  members_ += JsonString(text);
  return *this;
}

TJsonObject& TJsonObject::AddNumber(std::string_view name, int64_t number) {
  Name(name);
  members_ += std::to_string(number);
  return *this;
}

std::string TJsonObject::Line() const { return "{" + members_ + "}"; }

} // namespace common
