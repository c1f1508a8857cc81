/*
 * Reads, edits and writes resource archives held in memory. Loading parses the header, checks that
 * each table lies inside the file, then pairs keys with places and refuses overlaps and duplicate
 * names; the loaded resources are views into one shared buffer. Edits give a resource a buffer of
 * its own and date the archive. Saving computes the whole layout anew from the current sizes and
 * passes the pieces in file order to a sink, which either writes a replacement file or collects a
 * string.
 */
#include "patcher/formats/UERFFile.h"

#include "common/FileSystem.h"
#include "common/ByteCursor.h"
#include "common/ByteWriter.h"
#include "common/FileHelpers.h"
#include "common/Text.h"
#include "patcher/formats/FileSignature.h"
#include "patcher/formats/ResourceTypes.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace kestrun {

namespace {

// The two tags (8 bytes), nine 32-bit values (36) and the reserved block (116) make 160. Emit uses
// this as the offset of the localized strings, so it must equal what Emit writes before them.
constexpr uint32_t kHeaderSize = 160;
constexpr uint32_t kReservedSize = 116;
// 16 name bytes, a 32-bit id and two 16-bit values. ReadKeysAndResources and Emit step through
// keys field by field, so a changed field needs a changed size here.
constexpr uint32_t kKeySize = 24;
constexpr uint32_t kResourceEntrySize = 8;
// Pieces of an archive smaller than this are gathered before they are written.
constexpr size_t kGatheredWriteSize = size_t{64} << 10;

// The one place where data missing at the end of the file becomes an EERFError.
[[noreturn]] void RaiseCutShort(const common::ECursorRange& e) {
  throw EERFError("Unexpected end of file while reading " + e.Section() + ". The archive is truncated!",
                  EERFError::kErrTruncated);
}

// Refuses a table whose place in the header reaches past the end of the file, before anything is
// allocated for it.
void CheckTableInside(const char* table, uint64_t offset, uint64_t size, size_t fileSize) {
  // The sum is taken in 64 bits, so 32-bit header values cannot wrap it into range. A table that
  // ends exactly at the end of the file passes.
  if (offset + size <= fileSize) return;
  throw EERFError(std::string("The ") + table + " of the archive (" + std::to_string(size) + " bytes at offset " +
                      std::to_string(offset) + ") lies beyond its end (" + std::to_string(fileSize) + " bytes).",
                  EERFError::kErrTableOutOfRange);
}

std::chrono::sys_days Today() { return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()); }

// Letter case is ignored in the name, as in CheckNoDuplicateKeys, so at most one resource of a
// loaded archive matches.
bool SameKey(const TERFResource& resource, std::string_view resRef, uint16_t type) {
  return resource.type == type && common::EqualsIgnoreCase(resource.ResRef(), resRef);
}

void CheckNewResRef(std::string_view resRef) {
  if (resRef.size() > kMaxResRefLength) {
    throw EERFError("The ResRef \"" + std::string(resRef) + "\" is longer than 16 characters.",
                    EERFError::kErrBadResRef);
  }
  if (resRef.empty() || resRef.find('\0') != std::string_view::npos) {
    throw EERFError("The ResRef \"" + std::string(resRef) + "\" is not a resource name.", EERFError::kErrBadResRef);
  }
}

} // namespace

// owner_ is declared before view_ and so is initialised first; view_ depends on that order. The
// string lives in the shared allocation, so copying or moving this object leaves the view valid.
TResourceBytes::TResourceBytes(std::string bytes)
    : owner_(std::make_shared<const std::string>(std::move(bytes))), view_(*owner_) {}

// substr would quietly shorten a size that reaches too far and throw std::out_of_range for an
// offset past the end, so the range must be checked beforehand, as ReadKeysAndResources does.
TResourceBytes::TResourceBytes(std::shared_ptr<const std::string> file, size_t offset, size_t size)
    : owner_(std::move(file)), view_(std::string_view(*owner_).substr(offset, size)) {}

// The view points into this resource's own array and ends with it. A name that uses all 16 bytes
// has no zero and comes back whole.
std::string_view TERFResource::ResRef() const noexcept {
  return common::TextUpToZero(std::string_view(resRefBytes.data(), resRefBytes.size()));
}

// The reserved block gets its full 116 bytes even in an empty archive, because the offsets Emit
// writes count on a 160-byte header.
TERFFile::TERFFile() : reserved_(kReservedSize, '\0'), clock_(Today) {
  fileType_ = {'M', 'O', 'D', ' '};
  fileVersion_ = {'V', '1', '.', '0'};
}

void TERFFile::LoadFromFile(const std::filesystem::path& fileName) {
  LoadFromBytes(std::make_shared<const std::string>(common::ReadWholeFile(fileName)));
}

void TERFFile::LoadFromBytes(std::string_view bytes) { LoadFromBytes(std::make_shared<const std::string>(bytes)); }

void TERFFile::LoadFromBytes(std::shared_ptr<const std::string> bytes) {
  // Parsed into a fresh archive, so a refused file leaves this one as it was.
  TERFFile loaded;
  // The final move replaces every member, the clock included, so a clock set by the caller has to
  // be carried over. changed_ is false in the fresh archive, so a successful load also clears it.
  loaded.clock_ = clock_;
  try {
    loaded.Parse(bytes);
  } catch (const common::ECursorRange& e) {
    RaiseCutShort(e);
  }
  *this = std::move(loaded);
}

// Works on a fresh archive from LoadFromBytes, which also turns the cursor's range errors into
// EERFError. The tags come first, so a file of another kind is refused for its type before its
// header values are read.
void TERFFile::Parse(const std::shared_ptr<const std::string>& file) {
  const std::string_view bytes = *file;
  common::ByteCursor cursor(bytes);
  common::ReadTag(cursor, fileType_);
  common::ReadTag(cursor, fileVersion_);
  const std::string_view type = common::TagText(fileType_);
  if (!IsArchiveSignature(type)) {
    throw EERFError("Type mismatch. The file is not an ERF, MOD or SAV archive!", EERFError::kErrTypeMismatch);
  }
  if (common::TagText(fileVersion_) != "V1.0") {
    throw EERFError("Version mismatch. The file is not a V1.0 archive!", EERFError::kErrVersionMismatch);
  }

  cursor.SetSection("the archive header");
  languageCount_ = cursor.U32();
  const uint32_t localizedSize = cursor.U32();
  const uint32_t entryCount = cursor.U32();
  const uint32_t offsetToLocalized = cursor.U32();
  const uint32_t offsetToKeys = cursor.U32();
  const uint32_t offsetToResources = cursor.U32();
  buildYear_ = cursor.U32();
  buildDay_ = cursor.U32();
  descriptionStrRef_ = cursor.U32();
  reserved_ = std::string(cursor.Bytes(kReservedSize));

  // These checks must precede ReadKeysAndResources, which allocates by entryCount: once the key
  // list is known to fit, the count is at most the file size divided by 24.
  CheckTableInside("localized strings", offsetToLocalized, localizedSize, bytes.size());
  CheckTableInside("key list", offsetToKeys, uint64_t{kKeySize} * entryCount, bytes.size());
  CheckTableInside("resource list", offsetToResources, uint64_t{kResourceEntrySize} * entryCount, bytes.size());
  localizedStrings_ = std::string(bytes.substr(offsetToLocalized, localizedSize));
  // The description's entries must lie inside their block; LocalizedStrings() reads them again.
  (void)LocalizedStrings();

  // The places are read before the checks run, because both checks take the names for their
  // messages from resources_, which that read fills.
  CheckNoOverlaps(ReadKeysAndResources(file, entryCount, offsetToKeys, offsetToResources));
  CheckNoDuplicateKeys();
}

// Walks both tables in step: key i belongs to place i, whatever resource id the key holds. The
// returned places keep that index, which CheckNoOverlaps uses to look up names.
std::vector<TERFFile::TPlace> TERFFile::ReadKeysAndResources(const std::shared_ptr<const std::string>& file,
                                                             uint32_t entryCount, uint32_t offsetToKeys,
                                                             uint32_t offsetToResources) {
  const std::string_view bytes = *file;
  common::ByteCursor keys(bytes);
  keys.Seek(offsetToKeys);
  common::ByteCursor list(bytes);
  list.Seek(offsetToResources);
  std::vector<TPlace> places(entryCount);
  resources_.resize(entryCount);
  for (uint32_t i = 0; i < entryCount; ++i) {
    TERFResource& resource = resources_[i];
    keys.SetSection("the key of resource", i);
    const std::string_view name = keys.Bytes(kMaxResRefLength);
    std::copy(name.begin(), name.end(), resource.resRefBytes.begin());
    resource.resourceId = keys.U32();
    resource.type = keys.U16();
    resource.unused = keys.U16();

    list.SetSection("the place of resource", i);
    places[i].offset = list.U32();
    places[i].size = list.U32();
    // End() adds in 64 bits: offset 4294967290 with size 10 gives 4294967300 and is refused, where
    // a 32-bit sum would wrap to 4 and pass.
    if (places[i].End() > bytes.size()) {
      throw EERFError("Resource " + ResourceFileName(resource) + " (" + std::to_string(places[i].size) +
                          " bytes at offset " + std::to_string(places[i].offset) +
                          ") lies beyond the end of the archive (" + std::to_string(bytes.size()) + " bytes).",
                      EERFError::kErrResourceOutOfRange);
    }
    resource.data = TResourceBytes(file, places[i].offset, places[i].size);
  }
  return places;
}

// Two resources sharing bytes cannot both be written back as they were: one change would alter
// the other, so such an archive is refused.
void TERFFile::CheckNoOverlaps(const std::vector<TPlace>& places) const {
  std::vector<size_t> order(places.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // An empty resource occupies no bytes, so its offset may fall inside another one without sharing
  // anything.
  std::erase_if(order, [&](size_t i) { return places[i].size == 0; });
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return places[a].offset < places[b].offset; });
  // After sorting by offset, comparing neighbours is enough, since any overlap shows up between
  // some adjacent pair. A resource at 200 of 50 bytes ends at 250: a next one at 250 passes, one
  // at 249 is refused.
  for (size_t k = 1; k < order.size(); ++k) {
    const size_t before = order[k - 1];
    const size_t after = order[k];
    if (places[before].End() <= places[after].offset) continue;
    throw EERFError("Resources " + ResourceFileName(resources_[before]) + " and " +
                        ResourceFileName(resources_[after]) + " overlap in the archive.",
                    EERFError::kErrOverlappingResources);
  }
}

// The game finds a resource by its ResRef and type alone; a second key of the same name would be
// a resource that cannot be reached, and a change could hit either.
void TERFFile::CheckNoDuplicateKeys() const {
  // Names are lowered before sorting, so "N_Guard" and "n_guard" of one type become equal
  // neighbours, which adjacent_find detects. The same name under two types is allowed.
  std::vector<std::pair<std::string, uint16_t>> keys;
  keys.reserve(resources_.size());
  for (const TERFResource& resource : resources_)
    keys.emplace_back(common::ToLowerAscii(resource.ResRef()), resource.type);
  std::sort(keys.begin(), keys.end());
  const auto twice = std::adjacent_find(keys.begin(), keys.end());
  if (twice == keys.end()) return;
  throw EERFError(
      "Resource " + twice->first + "." + ResourceTypeText(twice->second) + " is listed twice in the archive.",
      EERFError::kErrDuplicateKey);
}

std::vector<TERFLocalizedString> TERFFile::LocalizedStrings() const {
  common::ByteCursor cursor(localizedStrings_);
  cursor.SetSection("the localized strings");
  std::vector<TERFLocalizedString> strings;
  // Each entry takes at least 8 bytes of the block, so a large count ends at the block's end.
  for (uint32_t i = 0; i < languageCount_; ++i) {
    TERFLocalizedString entry;
    entry.languageId = cursor.U32();
    // The inner call reads the length first, then Bytes takes that many bytes after it. Bytes left
    // over after the last entry are ignored here but still saved, as the block is written whole.
    entry.text = std::string(cursor.Bytes(cursor.U32()));
    strings.push_back(std::move(entry));
  }
  return strings;
}

// The pointer refers into resources_, so adding or removing a resource, or loading again, can
// invalidate it.
const TERFResource* TERFFile::Find(std::string_view resRef, uint16_t type) const {
  const auto found = std::find_if(resources_.begin(), resources_.end(),
                                  [&](const TERFResource& r) { return SameKey(r, resRef, type); });
  return found == resources_.end() ? nullptr : &*found;
}

std::vector<TERFResource>::iterator TERFFile::FindResource(std::string_view resRef, uint16_t type) {
  return std::find_if(resources_.begin(), resources_.end(),
                      [&](const TERFResource& r) { return SameKey(r, resRef, type); });
}

bool TERFFile::Put(std::string_view resRef, uint16_t type, std::string data) {
  // Checked before MarkChanged, so a refused name leaves the archive neither changed nor dated.
  CheckNewResRef(resRef);
  MarkChanged();
  const auto found = FindResource(resRef, type);
  if (found != resources_.end()) {
    // Just this resource's view moves to a new buffer; copies of the archive go on reading the old
    // bytes.
    found->data = TResourceBytes(std::move(data));
    return true;
  }
  TERFResource added;
  // resRefBytes starts out as zeros, so a shorter name is padded by copying its characters alone.
  std::copy(resRef.begin(), resRef.end(), added.resRefBytes.begin());
  // Taken before push_back, so it equals the new index: the fourth resource gets id 3.
  added.resourceId = static_cast<uint32_t>(resources_.size());
  added.type = type;
  added.data = TResourceBytes(std::move(data));
  resources_.push_back(std::move(added));
  return false;
}

// A miss returns before MarkChanged and leaves the date alone. A hit renumbers the whole list, not
// just what followed: removing the second of three resources gives the last one id 1.
bool TERFFile::Remove(std::string_view resRef, uint16_t type) {
  const auto found = FindResource(resRef, type);
  if (found == resources_.end()) return false;
  MarkChanged();
  resources_.erase(found);
  // A resource's id is its index in the key list.
  for (size_t i = 0; i < resources_.size(); ++i) resources_[i].resourceId = static_cast<uint32_t>(i);
  return true;
}

// The year is stored as years since 1900 and the day as days since January 1, counted from 0. 1
// March 2024 gives 124 and 60 (31 + 29).
void TERFFile::MarkChanged() {
  changed_ = true;
  const std::chrono::sys_days today = clock_();
  const std::chrono::year_month_day date(today);
  buildYear_ = static_cast<uint32_t>(static_cast<int>(date.year()) - 1900);
  buildDay_ = static_cast<uint32_t>((today - std::chrono::sys_days(date.year() / std::chrono::January / 1)).count());
}

void TERFFile::SaveToFile(const std::filesystem::path& fileName) const {
  SaveToFile(fileName, common::HostFileSystem());
}

void TERFFile::SaveToFile(const std::filesystem::path& fileName, common::TFileSystem& files,
                          common::TReplacementHint replaced) const {
  files.ClearReadOnly(fileName);
  // `replaced` was taken by value, so this does not touch the caller's hint. It points at this
  // archive, which must stay alive until the replacement is finished.
  replaced.newContent = this;
  const std::unique_ptr<common::TFileReplacement> file = files.BeginReplace(fileName, &replaced);
  // Small resources are gathered into fewer writes; large ones go out from where they are held.
  std::string gathered;
  const auto flush = [&] {
    file->Write(gathered);
    gathered.clear();
  };
  Emit([&](std::string_view piece) {
    // With 60 KB gathered, a 10 KB piece would pass the 64 KB limit, so the 60 KB are written and
    // the piece starts a new batch.
    if (gathered.size() + piece.size() <= kGatheredWriteSize) {
      gathered += piece;
      return;
    }
    // What was gathered must go out before a large piece is written directly, or the bytes would
    // land out of order.
    flush();
    if (piece.size() < kGatheredWriteSize)
      gathered += piece;
    else
      file->Write(piece);
  });
  // Writes the remainder, which has to happen before Commit. An exception from Emit or Write skips
  // Commit, so the replacement is not completed.
  flush();
  file->Commit();
}

std::string TERFFile::SaveToBytes() const {
  std::string bytes;
  Emit([&bytes](std::string_view piece) { bytes += piece; });
  return bytes;
}

// Lays the parts out back to back. With 20 bytes of localized strings and two resources, the keys
// start at 180, the resource list at 228 and the data at 244.
void TERFFile::Emit(const std::function<void(std::string_view)>& sink) const {
  const uint64_t entryCount = resources_.size();
  const uint64_t offsetToLocalized = kHeaderSize;
  const uint64_t offsetToKeys = offsetToLocalized + localizedStrings_.size();
  const uint64_t offsetToResources = offsetToKeys + kKeySize * entryCount;
  const uint64_t offsetToData = offsetToResources + kResourceEntrySize * entryCount;
  const uint64_t total = std::accumulate(resources_.begin(), resources_.end(), offsetToData,
                                         [](uint64_t sum, const TERFResource& r) { return sum + r.data.size(); });
  // No offset or size written below exceeds the total, so this one test makes all the casts to 32
  // bits lossless. It runs before the sink receives anything.
  if (total > std::numeric_limits<uint32_t>::max()) {
    throw EERFError("The archive is too large to be saved.", EERFError::kErrTooLarge);
  }

  common::ByteWriter out;
  out.Reserve(static_cast<size_t>(offsetToData));
  // The order and width of these writes must mirror the reads in Parse; a field added to one side
  // alone shifts everything after it.
  out.Bytes(std::string_view(fileType_.data(), fileType_.size()));
  out.Bytes(std::string_view(fileVersion_.data(), fileVersion_.size()));
  out.U32(languageCount_);
  out.U32(static_cast<uint32_t>(localizedStrings_.size()));
  out.U32(static_cast<uint32_t>(entryCount));
  out.U32(static_cast<uint32_t>(offsetToLocalized));
  out.U32(static_cast<uint32_t>(offsetToKeys));
  out.U32(static_cast<uint32_t>(offsetToResources));
  out.U32(buildYear_);
  out.U32(buildDay_);
  out.U32(descriptionStrRef_);
  out.Bytes(reserved_);
  out.Bytes(localizedStrings_);
  for (const TERFResource& resource : resources_) {
    out.Bytes(std::string_view(resource.resRefBytes.data(), resource.resRefBytes.size()));
    out.U32(resource.resourceId);
    out.U16(resource.type);
    out.U16(resource.unused);
  }
  // The data follows the resource list contiguously in key order.
  uint64_t offset = offsetToData;
  for (const TERFResource& resource : resources_) {
    out.U32(static_cast<uint32_t>(offset));
    out.U32(static_cast<uint32_t>(resource.data.size()));
    offset += resource.data.size();
  }
  // The tables go out as one temporary string that ends with this statement, so a sink must copy
  // or write a piece before it returns.
  sink(out.Take());
  for (const TERFResource& resource : resources_) sink(resource.data);
}

std::optional<TResourceName> ResourceNameOfFile(std::string_view fileName) {
  // The last dot decides: "a.b.utc" gives "a.b" and 2027, and "n_guard." gives nothing. The name
  // part is not checked here, so ".utc" yields an empty ResRef, which IsResRef rejects.
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::optional<uint16_t> type = ResourceTypeOfExtension(fileName.substr(dot + 1));
  if (!type) return std::nullopt;
  return TResourceName{std::string(fileName.substr(0, dot)), *type};
}

bool IsResRef(std::string_view resRef) { return !resRef.empty() && resRef.size() <= kMaxResRefLength; }

std::string ResourceFileName(const TERFResource& resource) {
  return std::string(resource.ResRef()) + "." + ResourceTypeText(resource.type);
}

} // namespace kestrun
