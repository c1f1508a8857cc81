/*
 * Renders raw bytes as readable text, either escaped and converted to UTF-8 or as hexadecimal
 * pairs.
 */
#include "common/DisplayText.h"

#include "common/Cp1252.h"

namespace common {

std::string DisplayText(std::string_view bytes, Backslashes backslashes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        escaped += backslashes == Backslashes::Escaped ? "\\\\" : "\\";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        // Tested on the unsigned value: as a signed char, a byte from 0x80 up would be below 0x20
        // and be escaped as a control byte. Byte 0x1B becomes \x1B.
        if (b < 0x20 || b == 0x7F) {
          escaped += "\\x";
          escaped += hex[b >> 4];
          escaped += hex[b & 0x0F];
        } else {
          escaped += c;
        }
    }
  }
  // Converting last is harmless to the escapes, which are ASCII and map to themselves.
  return common::Cp1252ToUtf8(escaped);
}

std::string HexText(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (!text.empty()) text += ' ';
    text += kHex[u >> 4];
    text += kHex[u & 0xF];
  }
  return text;
}

} // namespace common
