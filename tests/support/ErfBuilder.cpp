/*
 * Collects header values, localized strings and resources through chained setters, then writes
 * them as one archive. Build derives the packed layout from what was added; an override replaces
 * only the number written and moves no data, so a false header value can sit on an otherwise
 * regular body. Build changes nothing in the builder, so it can be called again after further
 * setters.
 */
#include "tests/support/ErfBuilder.h"

#include "common/ByteWriter.h"
#include "tests/support/Padded.h"

namespace testsupport {

ErfBuilder& ErfBuilder::Type(std::string_view fourBytes) {
  type_ = Padded(fourBytes, 4);
  return *this;
}

ErfBuilder& ErfBuilder::Version(std::string_view fourBytes) {
  version_ = Padded(fourBytes, 4);
  return *this;
}

ErfBuilder& ErfBuilder::BuildDate(uint32_t yearSince1900, uint32_t dayOfYear) {
  buildYear_ = yearSince1900;
  buildDay_ = dayOfYear;
  return *this;
}

ErfBuilder& ErfBuilder::DescriptionStrRef(uint32_t strRef) {
  descriptionStrRef_ = strRef;
  return *this;
}

ErfBuilder& ErfBuilder::Reserved(std::string_view bytes) {
  reserved_ = std::string(bytes);
  return *this;
}

ErfBuilder& ErfBuilder::Localized(uint32_t languageId, std::string text) {
  localized_.push_back({languageId, std::move(text)});
  return *this;
}

ErfBuilder& ErfBuilder::EntryCount(uint32_t count) {
  entryCount_ = count;
  return *this;
}

ErfBuilder& ErfBuilder::LanguageCount(uint32_t count) {
  languageCount_ = count;
  return *this;
}

ErfBuilder& ErfBuilder::OffsetToKeys(uint32_t offset) {
  offsetToKeys_ = offset;
  return *this;
}

ErfBuilder& ErfBuilder::OffsetToResources(uint32_t offset) {
  offsetToResources_ = offset;
  return *this;
}

ErfBuilder& ErfBuilder::Add(std::string resRef, uint16_t type, std::string data) {
  ErfResource resource;
  resource.resRef = std::move(resRef);
  resource.type = type;
  resource.data = std::move(data);
  return Add(std::move(resource));
}

ErfBuilder& ErfBuilder::Add(ErfResource resource) {
  resources_.push_back(std::move(resource));
  return *this;
}

std::string ErfBuilder::Build() const {
  // The localized strings are serialized first because their total size decides where everything
  // after them starts.
  common::ByteWriter localized;
  for (const ErfLocalizedString& s : localized_) {
    localized.U32(s.languageId);
    localized.U32(static_cast<uint32_t>(s.text.size()));
    localized.Bytes(s.text);
  }
  const auto count = static_cast<uint32_t>(resources_.size());
  // With one localized string "Hi" (4 + 4 + 2 bytes) and two resources, keys start at 170, the
  // resource list at 218 and the data at 234.
  const uint32_t keys = 160 + static_cast<uint32_t>(localized.Size());
  const uint32_t list = keys + 24 * count;
  uint32_t data = list + 8 * count;

  common::ByteWriter out;
  out.Bytes(type_);
  out.Bytes(version_);
  out.U32(languageCount_.value_or(static_cast<uint32_t>(localized_.size())));
  out.U32(static_cast<uint32_t>(localized.Size()));
  out.U32(entryCount_.value_or(count));
  out.U32(160);
  out.U32(offsetToKeys_.value_or(keys));
  out.U32(offsetToResources_.value_or(list));
  out.U32(buildYear_);
  out.U32(buildDay_);
  out.U32(descriptionStrRef_);
  // The fields so far take 44 bytes, and 116 more complete the 160 that the offsets above assume.
  out.Bytes(Padded(reserved_, 116));
  out.Bytes(localized.Data());
  for (uint32_t i = 0; i < count; ++i) {
    out.Bytes(Padded(resources_[i].resRef, 16));
    // The index ties this key to the resource list row at the same position, so both loops must
    // run in the same order.
    out.U32(i);
    out.U16(resources_[i].type);
    out.U16(0);
  }
  for (const ErfResource& r : resources_) {
    out.U32(r.offset.value_or(data));
    out.U32(r.size.value_or(static_cast<uint32_t>(r.data.size())));
    // The position advances by the real length even when offset or size is overridden, so later
    // resources keep correct defaults.
    data += static_cast<uint32_t>(r.data.size());
  }
  for (const ErfResource& r : resources_) out.Bytes(r.data);
  return out.Take();
}

} // namespace testsupport
