#include "patcher/formats/UTLKFile.h"

#include "common/FileSystem.h"
#include "common/ByteCursor.h"
#include "common/ByteWriter.h"
#include "common/FileHelpers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace kestrun {

namespace {

constexpr uint32_t kHeaderSize = 20;
constexpr uint32_t kEntrySize = 40;

const char* const kTypeMismatch = "Type mismatch. Specified file is not a valid TLK file!";
const char* const kVersionMismatch = "Version mismatch. File is not a valid v3.0 TLK file!";
const char* const kNoEntries = "No entries found in the specified TLK file!";
const char* const kOverflow = "Error reading string data table. Overflow into entry data table!";
const char* const kNotOpenForAdd = "Unable to add new entry. No TLK file is open!";
const char* const kNotOpenForReplace = "Unable to replace an entry. No TLK file is open!";
const char* const kNotOpenForSave = "There is no open file to save!";
const char* const kTooLarge = "The TLK string data is too large to be saved.";

// The one place where data missing at the end of the file becomes an EHell (the cursor checks every
// read): the message names the part of the file the cursor was reading.
[[noreturn]] void RaiseCutShort(const common::ECursorRange& e) {
  throw EHell("Unexpected end of file while reading " + e.Section() + ". File is truncated!");
}

} // namespace

// --- TTLKString ---

TTLKString::TTLKString(const TTLKString& other) {
  CopyFieldsFrom(other);
  OwnText(other.text_);
}

TTLKString& TTLKString::operator=(const TTLKString& other) {
  if (this != &other) {
    CopyFieldsFrom(other);
    OwnText(other.text_);
  }
  return *this;
}

// A moved entry owns its text: it may outlive the table the text was borrowed from.
TTLKString::TTLKString(TTLKString&& other) noexcept { *this = std::move(other); }

TTLKString& TTLKString::operator=(TTLKString&& other) noexcept {
  if (this == &other) return *this;
  CopyFieldsFrom(other);
  if (other.ownText_ != nullptr && other.text_.data() == other.ownText_.get()) {
    ownText_ = std::move(other.ownText_);
    text_ = other.text_;
  } else {
    OwnText(other.text_);
  }
  other.ownText_.reset();
  other.text_ = {};
  return *this;
}

void TTLKString::SetText(std::string value) { OwnText(value); }

void TTLKString::OwnText(std::string_view text) {
  std::unique_ptr<char[]> copy;
  if (!text.empty()) {
    copy = std::make_unique_for_overwrite<char[]>(text.size());
    std::memcpy(copy.get(), text.data(), text.size());
  }
  ownText_ = std::move(copy); // only now: `text` may view the text being replaced
  text_ = std::string_view(ownText_.get(), text.size());
}

void TTLKString::CopyFieldsFrom(const TTLKString& other) noexcept {
  flags_ = other.flags_;
  soundResRef_ = other.soundResRef_;
  volumeVariance_ = other.volumeVariance_;
  pitchVariance_ = other.pitchVariance_;
  offsetToString_ = other.offsetToString_;
  stringSize_ = other.stringSize_;
  soundLengthBits_ = other.soundLengthBits_;
  strRef_ = other.strRef_;
}

float TTLKString::GetSoundLength() const noexcept { return std::bit_cast<float>(soundLengthBits_); }

void TTLKString::SetSoundLength(float value) noexcept { soundLengthBits_ = std::bit_cast<uint32_t>(value); }

bool IdenticalEntries(const TTLKString& a, const TTLKString& b) noexcept {
  return a.GetText() == b.GetText() && a.GetFlags() == b.GetFlags() && a.GetSoundResRef() == b.GetSoundResRef() &&
         a.GetVolumeVariance() == b.GetVolumeVariance() && a.GetPitchVariance() == b.GetPitchVariance() &&
         a.GetSoundLength() == b.GetSoundLength();
}

// --- TStringDataList ---

TTLKString& TStringDataList::AddEmpty() {
  TStringData& node = nodes_.EmplaceBack();
  node.prev_ = last_;
  if (last_ != nullptr) {
    last_->next_ = &node;
  } else {
    first_ = &node;
  }
  last_ = &node;
  current_ = &node;
  return node.data_;
}

TTLKString& TStringDataList::Add(std::unique_ptr<TTLKString> entry) {
  if (!entry) throw std::invalid_argument("TStringDataList::Add: no entry");
  TTLKString& added = AddEmpty();
  added = std::move(*entry);
  return added;
}

TTLKString* TStringDataList::GetFirst() noexcept {
  current_ = first_;
  return current_ != nullptr ? current_->Data() : nullptr;
}

TTLKString* TStringDataList::GetNext() noexcept {
  if (current_ == nullptr || current_ == last_ || current_->next_ == nullptr) return nullptr;
  current_ = current_->next_;
  return current_->Data();
}

TTLKString* TStringDataList::At(size_t index) const noexcept {
  return index < nodes_.Size() ? const_cast<TTLKString*>(nodes_[index].Data()) : nullptr;
}

// --- TTLKFileHandler ---

TTLKFileHandler::TTLKFileHandler() { Clear(); }

TTLKFileHandler::TTLKFileHandler(const std::filesystem::path& fileName) {
  Clear();
  LoadFromFile(fileName);
}

std::unique_ptr<TTLKFileHandler> TTLKFileHandler::FromBytes(std::string_view bytes) {
  std::unique_ptr<TTLKFileHandler> handler(new TTLKFileHandler());
  handler->LoadFromBytes(bytes);
  return handler;
}

void TTLKFileHandler::Clear() {
  fileType_.fill('\0');
  fileVersion_.fill('\0');
  languageId_ = 0;
  stringCount_ = 0;
  stringEntriesOffset_ = 0;
  strings_ = std::make_unique<TStringDataList>();
  loaded_ = false;
}

void TTLKFileHandler::LoadFromFile(const std::filesystem::path& fileName) {
  Clear();
  LoadFromOwnedBytes(common::ReadWholeFile(fileName));
}

void TTLKFileHandler::LoadFromBytes(std::string_view bytes) { LoadFromOwnedBytes(std::string(bytes)); }

void TTLKFileHandler::LoadFromOwnedBytes(std::string bytes) {
  Clear();
  strings_->loadedBytes_ = std::move(bytes);
  try {
    Parse(strings_->loadedBytes_);
  } catch (const common::ECursorRange& e) {
    RaiseCutShort(e);
  }
  loaded_ = true;
}

void TTLKFileHandler::Parse(std::string_view bytes) {
  common::ByteCursor cursor(bytes);
  common::ReadTag(cursor, fileType_);
  common::ReadTag(cursor, fileVersion_);
  if (common::TagText(fileType_) != "TLK ") throw EHell(kTypeMismatch);
  if (common::TagText(fileVersion_) != "V3.0") throw EHell(kVersionMismatch);

  // A header or entry table cut short is refused: loading it would invent entries or drop the
  // ones the header announces, and saving that would damage the player's table.
  cursor.SetSection("the TLK header");
  languageId_ = cursor.I32();
  stringCount_ = cursor.U32();
  stringEntriesOffset_ = cursor.U32();
  if (stringCount_ == 0) throw EHell(kNoEntries);

  cursor.SetSection("the TLK entry table");
  for (uint32_t i = 0; i < stringCount_; ++i) {
    if (cursor.Position() >= stringEntriesOffset_) throw EHell(kOverflow);
    // The whole entry is taken before it is added, so a cut entry adds nothing.
    common::ByteCursor fields(cursor.Bytes(kEntrySize));

    TTLKString* entry = &strings_->AddEmpty();
    entry->flags_ = fields.U32();
    const std::string_view resRef = fields.Bytes(entry->soundResRef_.size());
    std::copy(resRef.begin(), resRef.end(), entry->soundResRef_.begin());
    entry->volumeVariance_ = fields.U32();
    entry->pitchVariance_ = fields.U32();
    entry->offsetToString_ = fields.U32();
    entry->stringSize_ = fields.U32();
    entry->soundLengthBits_ = fields.U32();
    entry->strRef_ = static_cast<int32_t>(i);

    // A text that runs past the end of the file keeps the bytes that are there, and its size
    // shrinks to them: the writer then emits what the file held instead of inventing up to 4 GiB
    // of zero bytes. Texts longer than 4096 bytes are kept whole so the player's data survives.
    const std::string_view stored =
        cursor.PeekUpTo(uint64_t{stringEntriesOffset_} + entry->offsetToString_, entry->stringSize_);
    entry->stringSize_ = static_cast<uint32_t>(stored.size());
    entry->BorrowText(common::TextUpToZero(stored));
  }
}

TTLKString& TTLKFileHandler::AddEntry(std::unique_ptr<TTLKString> entry) {
  if (!loaded_) throw EHell(kNotOpenForAdd);
  if (!entry) throw std::invalid_argument("TTLKFileHandler::AddEntry: no entry");
  entry->stringSize_ = static_cast<uint32_t>(entry->text_.size());
  entry->strRef_ = static_cast<int32_t>(stringCount_);
  TTLKString& added = strings_->Add(std::move(entry));
  ++stringCount_;
  return added;
}

TTLKString& TTLKFileHandler::ReplaceEntry(uint32_t strRef, const TTLKString& entry) {
  if (!loaded_) throw EHell(kNotOpenForReplace);
  TTLKString* replaced = strRef < stringCount_ ? strings_->At(strRef) : nullptr;
  if (replaced == nullptr) throw std::out_of_range("TTLKFileHandler::ReplaceEntry: no entry " + std::to_string(strRef));
  *replaced = entry;
  replaced->strRef_ = static_cast<int32_t>(strRef);
  replaced->stringSize_ = static_cast<uint32_t>(replaced->text_.size());
  return *replaced;
}

void TTLKFileHandler::SaveToFile(const std::filesystem::path& fileName) {
  SaveToFile(fileName, common::HostFileSystem());
}

void TTLKFileHandler::SaveToFile(const std::filesystem::path& fileName, common::TFileSystem& files) {
  if (!loaded_) throw EHell(kNotOpenForSave);
  CheckSizes();
  files.ClearReadOnly(fileName);
  // Written in pieces: a large table never needs a second copy of itself in memory.
  const std::unique_ptr<common::TFileReplacement> file = files.BeginReplace(fileName);
  Serialize([&file](std::string_view piece) { file->Write(piece); });
  file->Commit();
}

std::string TTLKFileHandler::SaveToBytes() {
  if (!loaded_) throw EHell(kNotOpenForSave);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(CheckSizes()));
  Serialize([&bytes](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

uint64_t TTLKFileHandler::CheckSizes() const {
  const uint64_t entriesEnd = kHeaderSize + uint64_t{kEntrySize} * strings_->nodes_.Size();
  if (entriesEnd > std::numeric_limits<uint32_t>::max()) throw EHell(kTooLarge);
  // Every text must start at an offset that 32 bits can hold; refuse before anything is written.
  uint64_t dataSize = 0;
  strings_->ForEach([&](const TTLKString& e) {
    if (e.stringSize_ > 0 && dataSize > std::numeric_limits<uint32_t>::max() - entriesEnd) throw EHell(kTooLarge);
    dataSize += e.stringSize_;
  });
  return entriesEnd + dataSize;
}

void TTLKFileHandler::Serialize(const std::function<void(std::string_view)>& emit) {
  constexpr size_t kPieceSize = size_t{1} << 18;
  common::ByteWriter out;
  out.Reserve(kPieceSize + kEntrySize);
  auto emitFullPiece = [&] {
    if (out.Size() < kPieceSize) return;
    emit(out.Data());
    out.Clear();
  };

  out.Bytes(std::string_view(fileType_.data(), fileType_.size()));
  out.Bytes(std::string_view(fileVersion_.data(), fileVersion_.size()));
  out.I32(languageId_);
  out.U32(stringCount_);
  stringEntriesOffset_ = static_cast<uint32_t>(kHeaderSize + uint64_t{kEntrySize} * strings_->nodes_.Size());
  out.U32(stringEntriesOffset_);

  // Texts follow the entry table in entry order, so each offset is the sum of the sizes before it.
  uint32_t nextText = 0;
  strings_->ForEach([&](const TTLKString& e) {
    out.U32(e.flags_);
    out.Bytes(std::string_view(reinterpret_cast<const char*>(e.soundResRef_.data()), e.soundResRef_.size()));
    out.U32(e.volumeVariance_);
    out.U32(e.pitchVariance_);
    out.U32(e.stringSize_ > 0 ? nextText : 0);
    out.U32(e.stringSize_);
    out.U32(e.soundLengthBits_);
    nextText += e.stringSize_;
    emitFullPiece();
  });

  strings_->ForEach([&](const TTLKString& e) {
    const size_t fromText = std::min<size_t>(e.text_.size(), e.stringSize_);
    out.Bytes(std::string_view(e.text_).substr(0, fromText));
    out.Zeros(e.stringSize_ - fromText);
    emitFullPiece();
  });
  if (out.Size() > 0) emit(out.Data());
}

} // namespace kestrun
