#pragma once

#include "common/BlockList.h"
#include "common/Errors.h"
#include "common/FileSystem.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// Failure of the talk-table handler. Carries only a message; its code is always 0.
class EHell : public common::ECodedError {
public:
  explicit EHell(const std::string& message) : common::ECodedError(message, 0) {}
  // " (TLK)".
  std::optional<std::string> LogTag() const override { return " (TLK)"; }
};

// The 16 raw bytes of a sound resource name, zero-padded as stored in the file.
using TSoundResRef = std::array<uint8_t, 16>;

// One talk-table entry. Every field is carried exactly as read; the handler only computes StrRef
// and, for appended entries, StringSize.
class TTLKString {
public:
  // All numbers 0, SoundResRef all zero bytes, Text empty.
  TTLKString() = default;
  // Copies every field, StrRef and Text included; the copy owns its text.
  TTLKString(const TTLKString& other);
  TTLKString& operator=(const TTLKString& other);
  TTLKString(TTLKString&& other) noexcept;
  TTLKString& operator=(TTLKString&& other) noexcept;
  ~TTLKString() = default;

  uint32_t GetFlags() const noexcept { return flags_; }
  void SetFlags(uint32_t value) noexcept { flags_ = value; }
  // Copies all 16 bytes out / in.
  TSoundResRef GetSoundResRef() const noexcept { return soundResRef_; }
  void SetSoundResRef(const TSoundResRef& value) noexcept { soundResRef_ = value; }
  uint32_t GetVolumeVariance() const noexcept { return volumeVariance_; }
  void SetVolumeVariance(uint32_t value) noexcept { volumeVariance_ = value; }
  uint32_t GetPitchVariance() const noexcept { return pitchVariance_; }
  void SetPitchVariance(uint32_t value) noexcept { pitchVariance_ = value; }
  // The offset as read from the file; not meaningful after a save.
  uint32_t GetOffsetToString() const noexcept { return offsetToString_; }
  void SetOffsetToString(uint32_t value) noexcept { offsetToString_ = value; }
  // Number of bytes the writer emits for this entry's text (the text, then zero bytes). A loaded
  // entry has its size field, shortened to the bytes the file holds when the text runs past its end.
  uint32_t GetStringSize() const noexcept { return stringSize_; }
  void SetStringSize(uint32_t value) noexcept { stringSize_ = value; }
  float GetSoundLength() const noexcept;
  void SetSoundLength(float value) noexcept;
  int32_t GetStrRef() const noexcept { return strRef_; }
  void SetStrRef(int32_t value) noexcept { strRef_ = value; }
  // The text as 8-bit bytes, without conversion. Valid while the entry (and, for an entry of a
  // loaded table, its table) lives and the text is not set again.
  std::string_view GetText() const noexcept { return text_; }
  void SetText(std::string value);

private:
  friend class TTLKFileHandler;

  // Points at text held elsewhere: a loaded table keeps its file's bytes once instead of one
  // allocation per entry, and its entries view their texts there.
  void BorrowText(std::string_view text) noexcept { text_ = text; }
  // Holds a copy of `text` of its own and views it.
  void OwnText(std::string_view text);
  // Fields other than the text.
  void CopyFieldsFrom(const TTLKString& other) noexcept;

  uint32_t flags_ = 0;
  TSoundResRef soundResRef_{};
  uint32_t volumeVariance_ = 0;
  uint32_t pitchVariance_ = 0;
  uint32_t offsetToString_ = 0;
  uint32_t stringSize_ = 0;
  // Kept as the file's bit pattern so that every float, NaNs included, is written back unchanged.
  uint32_t soundLengthBits_ = 0;
  int32_t strRef_ = 0;
  // Either ownText_ or bytes of the table the entry was loaded into.
  std::string_view text_;
  // A pointer rather than a string: a table holds a node per entry, most of them borrowing their text.
  std::unique_ptr<char[]> ownText_;
};

// Identical for the talk-table append: the same text (letter case counts), flags, 16 sound bytes,
// variances and sound length compared as a number (+0 equals -0; a NaN length equals nothing).
bool IdenticalEntries(const TTLKString& a, const TTLKString& b) noexcept;

// One node of TStringDataList: its neighbours and the entry it holds.
class TStringData {
public:
  TStringData* Next() const noexcept { return next_; }
  TStringData* Prev() const noexcept { return prev_; }
  TTLKString* Data() noexcept { return &data_; }
  const TTLKString* Data() const noexcept { return &data_; }

private:
  friend class TStringDataList;

  TStringData* next_ = nullptr;
  TStringData* prev_ = nullptr;
  TTLKString data_;
};

// The entries of a talk table in StrRef order: a doubly linked list with one cursor, plus
// constant-time access by position. Nodes live in blocks of fixed size, so a table of a hundred
// thousand entries costs a few dozen allocations, and a node never moves once added.
class TStringDataList {
public:
  TStringDataList() = default;
  TStringDataList(const TStringDataList&) = delete;
  TStringDataList& operator=(const TStringDataList&) = delete;

  // Links a new node holding `entry` after Last; it becomes Last and Current. Returns the entry.
  TTLKString& Add(std::unique_ptr<TTLKString> entry);
  // Moves the cursor to First and returns its entry; nullptr when the list is empty.
  TTLKString* GetFirst() noexcept;
  // Moves the cursor to the next node and returns its entry; at the last node (or with no cursor)
  // returns nullptr and leaves the cursor where it is.
  TTLKString* GetNext() noexcept;
  bool IsEmpty() const noexcept { return first_ == nullptr; }
  int32_t Count() const noexcept { return static_cast<int32_t>(nodes_.Size()); }
  // Nodes are kept in blocks that fill 4 MiB: memory that large is mapped in huge pages, so that filling
  // a table of a hundred thousand entries does not fault in every small page on its own, and a full
  // block leaves none of its pages touched for nothing.
  static constexpr size_t kNodesPerBlock = (size_t{4} << 20) / sizeof(TStringData);

  // The entry at 0-based position `index` (its StrRef in a loaded table); nullptr when out of range.
  // Does not move the cursor.
  TTLKString* At(size_t index) const noexcept;

  TStringData* First() const noexcept { return first_; }
  TStringData* Last() const noexcept { return last_; }
  TStringData* Current() const noexcept { return current_; }

private:
  friend class TTLKFileHandler;

  // Links a new empty node after Last and returns its entry; it becomes Last and Current.
  TTLKString& AddEmpty();
  // Visits every entry in order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    nodes_.ForEach([&visit](const TStringData& node) { visit(node.data_); });
  }

  common::BlockList<TStringData, kNodesPerBlock> nodes_;
  TStringData* first_ = nullptr;
  TStringData* last_ = nullptr;
  TStringData* current_ = nullptr;
  // The bytes of the file the list was loaded from; its loaded entries view their texts here.
  std::string loadedBytes_;
};

// A whole TLK V3.0 talk table in memory. A handler constructed successfully is always Loaded.
class TTLKFileHandler {
public:
  // Loads `fileName` at once; raises what LoadFromFile raises.
  explicit TTLKFileHandler(const std::filesystem::path& fileName);
  // A handler holding the table in `bytes` (a whole file held in memory); raises what
  // LoadFromBytes raises.
  static std::unique_ptr<TTLKFileHandler> FromBytes(std::string_view bytes);
  ~TTLKFileHandler() = default;
  TTLKFileHandler(const TTLKFileHandler&) = delete;
  TTLKFileHandler& operator=(const TTLKFileHandler&) = delete;

  // Empties the handler: zero tags and numbers, no entries, not Loaded.
  void Clear();
  // Replaces the content with the file's. Raises EHell for a file that is not a TLK V3.0 table
  // with entries or whose header or entry table is cut short, common::EFileOpenError when it
  // cannot be read. A failed load leaves the handler not Loaded. Texts are kept whole at any length.
  void LoadFromFile(const std::filesystem::path& fileName);
  // The same from the bytes of a whole file held in memory; raises EHell only.
  void LoadFromBytes(std::string_view bytes);
  // Appends `entry`, setting its StringSize to its text length and its StrRef to the current
  // StringCount, then increments StringCount. Raises EHell when not Loaded. Returns the entry.
  TTLKString& AddEntry(std::unique_ptr<TTLKString> entry);
  // Overwrites the entry at `strRef` with a copy of `entry` (its text and every field), keeping the
  // StrRef and setting its StringSize to its text length. Raises EHell when not Loaded,
  // std::out_of_range when `strRef` is not below StringCount. Returns the entry.
  TTLKString& ReplaceEntry(uint32_t strRef, const TTLKString& entry);
  // Writes the whole table to `fileName` by atomic replacement, clearing a read-only attribute
  // first. Raises EHell when not Loaded or when the texts exceed what 32-bit offsets reach,
  // common::EFileCreateError / EInOutError when the file system refuses; the old file then stays.
  void SaveToFile(const std::filesystem::path& fileName);
  // The same through `files`, a run's file system.
  void SaveToFile(const std::filesystem::path& fileName, common::TFileSystem& files);
  // The bytes SaveToFile writes; raises EHell like SaveToFile. Updates StringEntriesOffset.
  std::string SaveToBytes();

  bool Loaded() const noexcept { return loaded_; }
  uint32_t StringCount() const noexcept { return stringCount_; }
  TStringDataList& Strings() noexcept { return *strings_; }
  const TStringDataList& Strings() const noexcept { return *strings_; }
  // The four tag bytes as read (zero bytes after Clear).
  std::string_view FileType() const noexcept { return {fileType_.data(), fileType_.size()}; }
  std::string_view FileVersion() const noexcept { return {fileVersion_.data(), fileVersion_.size()}; }
  int32_t LanguageID() const noexcept { return languageId_; }
  // As read; replaced by the computed value on each save.
  uint32_t StringEntriesOffset() const noexcept { return stringEntriesOffset_; }

private:
  TTLKFileHandler();
  // Takes `bytes` as the new content; the loaded entries view their texts in them.
  void LoadFromOwnedBytes(std::string bytes);
  void Parse(std::string_view bytes);
  // The size of the saved file; raises EHell when its texts exceed what 32-bit offsets reach.
  uint64_t CheckSizes() const;
  // Hands the saved file's bytes to `emit` in order, in pieces of a bounded size.
  void Serialize(const std::function<void(std::string_view)>& emit);

  std::array<char, 4> fileType_{};
  std::array<char, 4> fileVersion_{};
  int32_t languageId_ = 0;
  uint32_t stringCount_ = 0;
  uint32_t stringEntriesOffset_ = 0;
  std::unique_ptr<TStringDataList> strings_;
  bool loaded_ = false;
};

} // namespace kestrun
