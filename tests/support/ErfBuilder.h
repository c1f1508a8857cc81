#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// One resource of an archive under construction. Unset places follow the packed layout.
struct ErfResource {
  std::string resRef; // at most 16 bytes, zero-padded in the file
  uint16_t type = 0;
  std::string data;
  std::optional<uint32_t> offset; // default: where the data is placed
  std::optional<uint32_t> size;   // default: the data's length
};

struct ErfLocalizedString {
  uint32_t languageId = 0;
  std::string text;
};

// Builds the bytes of an ERF/MOD/SAV V1.0 archive: 160-byte header, localized strings, key list,
// resource list, then the data packed in key order. Header fields can be overridden to build
// broken files.
class ErfBuilder {
public:
  ErfBuilder& Type(std::string_view fourBytes);
  ErfBuilder& Version(std::string_view fourBytes);
  ErfBuilder& BuildDate(uint32_t yearSince1900, uint32_t dayOfYear);
  ErfBuilder& DescriptionStrRef(uint32_t strRef);
  // Puts `bytes` at the start of the 116 reserved bytes.
  ErfBuilder& Reserved(std::string_view bytes);
  ErfBuilder& Localized(uint32_t languageId, std::string text);
  ErfBuilder& EntryCount(uint32_t count);
  ErfBuilder& LanguageCount(uint32_t count);
  ErfBuilder& OffsetToKeys(uint32_t offset);
  ErfBuilder& OffsetToResources(uint32_t offset);
  ErfBuilder& Add(std::string resRef, uint16_t type, std::string data);
  ErfBuilder& Add(ErfResource resource);

  std::string Build() const;

private:
  std::string type_ = "MOD ";
  std::string version_ = "V1.0";
  uint32_t buildYear_ = 126;
  uint32_t buildDay_ = 40;
  uint32_t descriptionStrRef_ = 0xFFFFFFFFu;
  std::string reserved_;
  std::vector<ErfLocalizedString> localized_;
  std::optional<uint32_t> entryCount_;
  std::optional<uint32_t> languageCount_;
  std::optional<uint32_t> offsetToKeys_;
  std::optional<uint32_t> offsetToResources_;
  std::vector<ErfResource> resources_;
};

} // namespace testsupport
