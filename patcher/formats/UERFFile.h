#pragma once

#include "common/Errors.h"
#include "common/FileSystem.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// Failure of the archive handler: a damaged archive, a resource name it cannot hold, an archive too
// large to save.
class EERFError : public common::ECodedError {
public:
  enum TCode : int32_t {
    kErrTypeMismatch = 1,
    kErrVersionMismatch = 2,
    kErrTruncated = 3,
    kErrTableOutOfRange = 4,
    kErrResourceOutOfRange = 5,
    kErrOverlappingResources = 6,
    kErrDuplicateKey = 7,
    kErrBadResRef = 8,
    kErrTooLarge = 9,
  };
  EERFError(const std::string& message, TCode code) : common::ECodedError(message, code) {}
  // " (ERF-" + code + ")".
  std::optional<std::string> LogTag() const override { return " (ERF-" + std::to_string(Code()) + ")"; }
};

// Longest ResRef an archive key holds.
constexpr size_t kMaxResRefLength = 16;

// A resource's bytes: a part of the archive file as it was loaded, shared by every copy of the archive
// and never copied, or bytes of its own once the resource was changed. Read like a std::string_view.
class TResourceBytes {
public:
  TResourceBytes() = default;
  explicit TResourceBytes(std::string bytes);
  // `size` bytes at `offset` of `file`, which the caller has checked to hold them.
  TResourceBytes(std::shared_ptr<const std::string> file, size_t offset, size_t size);

  std::string_view View() const noexcept { return view_; }
  operator std::string_view() const noexcept { return view_; }
  // A copy of the bytes, for a caller that keeps them apart from the archive.
  operator std::string() const { return std::string(view_); }
  size_t size() const noexcept { return view_.size(); }
  bool empty() const noexcept { return view_.empty(); }
  // Bytes shared with the archive as loaded are equal without being compared.
  bool operator==(const TResourceBytes& other) const noexcept {
    return (view_.data() == other.view_.data() && view_.size() == other.view_.size()) || view_ == other.view_;
  }
  bool operator==(std::string_view other) const noexcept { return view_ == other; }

private:
  std::shared_ptr<const std::string> owner_;
  std::string_view view_;
};

// One resource of an archive: its key and its bytes.
struct TERFResource {
  // The key's 16 name bytes as stored (zero-padded); ResRef() is the text before the first zero.
  std::array<char, kMaxResRefLength> resRefBytes{};
  uint32_t resourceId = 0;
  uint16_t type = 0;
  // The key's last two bytes, kept as read.
  uint16_t unused = 0;
  TResourceBytes data;

  std::string_view ResRef() const noexcept;
};

// One entry of an archive's localized description.
struct TERFLocalizedString {
  uint32_t languageId = 0;
  std::string text;
};

// An ERF, MOD or SAV V1.0 archive in memory. Loading then saving an unchanged archive gives the same
// bytes when its parts lie in the usual order (header, localized strings, key list, resource list,
// then the data contiguously in key order); an archive laid out otherwise is written in that order,
// every header value, key and resource kept.
class TERFFile {
public:
  // The day a change is dated with; by default today's date in UTC.
  using TClock = std::function<std::chrono::sys_days()>;

  // An empty "MOD " V1.0 archive.
  TERFFile();

  // Replaces the content with the file's. Raises EERFError for a damaged archive (not an archive,
  // cut short, a table or resource beyond its end, overlapping resources, a key listed twice),
  // common::EFileOpenError when it cannot be read. A failed load leaves the content as it was.
  void LoadFromFile(const std::filesystem::path& fileName);
  // The same from the bytes of a whole file held in memory; raises EERFError only.
  void LoadFromBytes(std::string_view bytes);
  // The same, the resources sharing `bytes` instead of copying them.
  void LoadFromBytes(std::shared_ptr<const std::string> bytes);
  // Writes the archive to `fileName` by atomic replacement, clearing a read-only attribute first,
  // each resource's bytes written from where they are held. Raises EERFError when it is too large
  // for 32-bit offsets, common::EFileCreateError / EInOutError when the file system refuses; the
  // old file then stays.
  void SaveToFile(const std::filesystem::path& fileName) const;
  // The same through `files`, a run's file system. `replaced` says what the caller holds of the file's old
  // content; the replacement is handed it with this archive as the new content (a `const TERFFile*`), so
  // that a file system that records changes need not read either back.
  void SaveToFile(const std::filesystem::path& fileName, common::TFileSystem& files,
                  common::TReplacementHint replaced = {}) const;
  // The bytes SaveToFile writes; raises EERFError like SaveToFile.
  std::string SaveToBytes() const;

  // The resources in key order.
  const std::vector<TERFResource>& Resources() const noexcept { return resources_; }
  // The resource of that ResRef (any letter case) and type, or nullptr.
  const TERFResource* Find(std::string_view resRef, uint16_t type) const;
  // Replaces the data of the resource of that ResRef (any letter case; its stored name is kept) and
  // type, or adds a resource at the end. Returns true when one was replaced. Raises EERFError
  // (kErrBadResRef) for an empty ResRef, one over 16 characters or one holding a zero byte.
  bool Put(std::string_view resRef, uint16_t type, std::string data);
  // Removes the resource of that ResRef and type; false when there is none.
  bool Remove(std::string_view resRef, uint16_t type);

  // True once Put or Remove changed the archive since it was loaded.
  bool Changed() const noexcept { return changed_; }
  // The clock that dates a change; for tests.
  void SetClock(TClock clock) { clock_ = std::move(clock); }

  // The four tag bytes as read ("MOD ", "ERF ", "SAV ").
  std::string_view FileType() const noexcept { return {fileType_.data(), fileType_.size()}; }
  uint32_t BuildYear() const noexcept { return buildYear_; }
  uint32_t BuildDay() const noexcept { return buildDay_; }
  uint32_t DescriptionStrRef() const noexcept { return descriptionStrRef_; }
  // The localized description, parsed from the block kept as read.
  std::vector<TERFLocalizedString> LocalizedStrings() const;

private:
  void Parse(const std::shared_ptr<const std::string>& file);
  // Hands the archive's bytes, in file order, to `sink` in pieces; raises EERFError like SaveToFile.
  void Emit(const std::function<void(std::string_view)>& sink) const;
  // Where a resource's bytes lay in the loaded file.
  struct TPlace {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint64_t End() const noexcept { return uint64_t{offset} + size; }
  };
  std::vector<TPlace> ReadKeysAndResources(const std::shared_ptr<const std::string>& file, uint32_t entryCount,
                                           uint32_t offsetToKeys, uint32_t offsetToResources);
  void CheckNoOverlaps(const std::vector<TPlace>& places) const;
  void CheckNoDuplicateKeys() const;
  // Marks the archive changed and dates it today.
  void MarkChanged();
  std::vector<TERFResource>::iterator FindResource(std::string_view resRef, uint16_t type);

  std::array<char, 4> fileType_{};
  std::array<char, 4> fileVersion_{};
  uint32_t languageCount_ = 0;
  // The localized-string block as read, written back unchanged.
  std::string localizedStrings_;
  uint32_t buildYear_ = 0;
  uint32_t buildDay_ = 0;
  uint32_t descriptionStrRef_ = 0;
  std::string reserved_;
  std::vector<TERFResource> resources_;
  bool changed_ = false;
  TClock clock_;
};

// A resource named as a file ("n_guard.utc"): the ResRef before the last dot and the type of the
// extension after it. Nothing when there is no dot or the extension is not a known type.
struct TResourceName {
  std::string resRef;
  uint16_t type = 0;
};
std::optional<TResourceName> ResourceNameOfFile(std::string_view fileName);
// True when the text can name a resource: 1 to 16 characters.
bool IsResRef(std::string_view resRef);
// "resref.ext", or "resref.<number>" for an unknown type.
std::string ResourceFileName(const TERFResource& resource);

} // namespace kestrun
