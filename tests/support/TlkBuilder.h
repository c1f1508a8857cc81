#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// One entry of a talk table under construction. Unset sizes and offsets follow the packed layout.
struct TlkEntry {
  std::string text;
  uint32_t flags = 0;
  std::string soundResRef; // at most 16 bytes, zero-padded in the file
  uint32_t volumeVariance = 0;
  uint32_t pitchVariance = 0;
  float soundLength = 0.0f;
  std::optional<uint32_t> stringSize;     // default: the text's byte length
  std::optional<uint32_t> offsetToString; // default: where the text is placed (0 for an empty one)
};

// Builds the bytes of a TLK V3.0 file: header, entry table, then the texts packed in entry order
// right after the table. Header fields can be overridden to build broken files.
class TlkBuilder {
public:
  TlkBuilder& Type(std::string_view fourBytes);
  TlkBuilder& Version(std::string_view fourBytes);
  TlkBuilder& LanguageId(int32_t id);
  TlkBuilder& StringCount(uint32_t count);
  TlkBuilder& StringEntriesOffset(uint32_t offset);
  TlkBuilder& Add(std::string text);
  TlkBuilder& Add(TlkEntry entry);

  std::string Build() const;

private:
  std::string type_ = "TLK ";
  std::string version_ = "V3.0";
  int32_t languageId_ = 0;
  std::optional<uint32_t> stringCount_;
  std::optional<uint32_t> stringEntriesOffset_;
  std::vector<TlkEntry> entries_;
};

} // namespace testsupport
