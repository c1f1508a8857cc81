#include "patcher/formats/UTLKFile.h"

#include "common/AtomicFile.h"
#include "common/ByteCursor.h"
#include "common/ByteWriter.h"
#include "common/FileHelpers.h"

#include <algorithm>
#include <bit>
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
const char* const kNotOpenForSave = "There is no open file to save!";
const char* const kHeaderCut = "Unexpected end of file while reading the TLK header. File is truncated!";
const char* const kEntryTableCut = "Unexpected end of file while reading the TLK entry table. File is truncated!";
const char* const kTooLarge = "The TLK string data is too large to be saved.";

// Reads up to four tag bytes; a file that ends early leaves the rest zero, so a cut-off tag simply
// fails the comparison that follows.
void ReadTag(common::ByteCursor& cursor, std::array<char, 4>& tag) {
  const std::string_view bytes = cursor.BytesUpTo(tag.size());
  tag.fill('\0');
  std::copy(bytes.begin(), bytes.end(), tag.begin());
}

std::string_view TagText(const std::array<char, 4>& tag) {
  return common::TextUpToZero(std::string_view(tag.data(), tag.size()));
}

} // namespace

// --- TTLKString ---

float TTLKString::GetSoundLength() const noexcept { return std::bit_cast<float>(soundLengthBits_); }

void TTLKString::SetSoundLength(float value) noexcept { soundLengthBits_ = std::bit_cast<uint32_t>(value); }

// --- TStringDataList ---

TStringDataList::~TStringDataList() {
  for (auto& node : nodes_) node.reset();
}

TTLKString& TStringDataList::Add(std::unique_ptr<TTLKString> entry) {
  if (!entry) throw std::invalid_argument("TStringDataList::Add: no entry");
  auto node = std::make_unique<TStringData>(std::move(entry));
  TStringData* raw = node.get();
  nodes_.push_back(std::move(node));
  raw->prev_ = last_;
  if (last_ != nullptr) {
    last_->next_ = raw;
  } else {
    first_ = raw;
  }
  last_ = raw;
  current_ = raw;
  return *raw->Data();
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
  return index < nodes_.size() ? nodes_[index]->Data() : nullptr;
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
  LoadFromBytes(common::ReadWholeFile(fileName));
}

void TTLKFileHandler::LoadFromBytes(std::string_view bytes) {
  Clear();
  Parse(bytes);
  loaded_ = true;
}

void TTLKFileHandler::Parse(std::string_view bytes) {
  common::ByteCursor cursor(bytes);
  ReadTag(cursor, fileType_);
  ReadTag(cursor, fileVersion_);
  if (TagText(fileType_) != "TLK ") throw EHell(kTypeMismatch);
  if (TagText(fileVersion_) != "V3.0") throw EHell(kVersionMismatch);

  // A header or entry table cut short is refused: loading it would invent entries or drop the
  // ones the header announces, and saving that would damage the player's table.
  if (!cursor.CanRead(12)) throw EHell(kHeaderCut);
  languageId_ = cursor.I32();
  stringCount_ = cursor.U32();
  stringEntriesOffset_ = cursor.U32();
  if (stringCount_ == 0) throw EHell(kNoEntries);

  strings_->Reserve(std::min<size_t>(stringCount_, cursor.Remaining() / kEntrySize));
  for (uint32_t i = 0; i < stringCount_; ++i) {
    if (cursor.Position() >= stringEntriesOffset_) throw EHell(kOverflow);
    if (!cursor.CanRead(kEntrySize)) throw EHell(kEntryTableCut);

    auto entry = std::make_unique<TTLKString>();
    entry->flags_ = cursor.U32();
    const std::string_view resRef = cursor.Bytes(entry->soundResRef_.size());
    std::copy(resRef.begin(), resRef.end(), entry->soundResRef_.begin());
    entry->volumeVariance_ = cursor.U32();
    entry->pitchVariance_ = cursor.U32();
    entry->offsetToString_ = cursor.U32();
    entry->stringSize_ = cursor.U32();
    entry->soundLengthBits_ = cursor.U32();
    entry->strRef_ = static_cast<int32_t>(i);

    // A text that runs past the end of the file keeps the bytes that are there, and its size
    // shrinks to them: the writer then emits what the file held instead of inventing up to 4 GiB
    // of zero bytes. Texts longer than 4096 bytes are kept whole so the player's data survives.
    const uint64_t start = uint64_t{stringEntriesOffset_} + entry->offsetToString_;
    std::string_view stored;
    if (start < bytes.size()) stored = bytes.substr(static_cast<size_t>(start), entry->stringSize_);
    entry->stringSize_ = static_cast<uint32_t>(stored.size());
    entry->text_ = std::string(common::TextUpToZero(stored));

    strings_->Add(std::move(entry));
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

void TTLKFileHandler::SaveToFile(const std::filesystem::path& fileName) {
  const std::string bytes = SaveToBytes();
  common::ClearReadOnly(fileName);
  common::AtomicFile::WriteWholeFile(fileName, bytes);
}

std::string TTLKFileHandler::SaveToBytes() {
  if (!loaded_) throw EHell(kNotOpenForSave);
  return Serialize();
}

std::string TTLKFileHandler::Serialize() {
  const size_t count = strings_->nodes_.size();
  const uint64_t entriesEnd = kHeaderSize + uint64_t{kEntrySize} * count;
  // Every text must start at an offset that 32 bits can hold; refuse before anything is written.
  uint64_t dataSize = 0;
  for (const auto& node : strings_->nodes_) {
    const uint32_t size = node->Data()->stringSize_;
    if (size > 0 && (entriesEnd > std::numeric_limits<uint32_t>::max() ||
                     dataSize > std::numeric_limits<uint32_t>::max() - entriesEnd)) {
      throw EHell(kTooLarge);
    }
    dataSize += size;
  }
  if (entriesEnd > std::numeric_limits<uint32_t>::max()) throw EHell(kTooLarge);

  common::ByteWriter out;
  out.Bytes(std::string_view(fileType_.data(), fileType_.size()));
  out.Bytes(std::string_view(fileVersion_.data(), fileVersion_.size()));
  out.I32(languageId_);
  out.U32(stringCount_);
  const size_t entriesOffsetField = out.Size();
  out.U32(0);

  std::vector<size_t> offsetFields;
  offsetFields.reserve(count);
  for (const auto& node : strings_->nodes_) {
    const TTLKString& e = *node->Data();
    out.U32(e.flags_);
    out.Bytes(std::string_view(reinterpret_cast<const char*>(e.soundResRef_.data()), e.soundResRef_.size()));
    out.U32(e.volumeVariance_);
    out.U32(e.pitchVariance_);
    offsetFields.push_back(out.Size());
    out.U32(0);
    out.U32(e.stringSize_);
    out.U32(e.soundLengthBits_);
  }

  stringEntriesOffset_ = static_cast<uint32_t>(out.Size());
  out.PatchU32(entriesOffsetField, stringEntriesOffset_);

  for (size_t i = 0; i < count; ++i) {
    const TTLKString& e = *strings_->nodes_[i]->Data();
    if (e.stringSize_ == 0) continue;
    out.PatchU32(offsetFields[i], static_cast<uint32_t>(out.Size() - stringEntriesOffset_));
    const size_t fromText = std::min<size_t>(e.text_.size(), e.stringSize_);
    out.Bytes(std::string_view(e.text_).substr(0, fromText));
    out.Zeros(e.stringSize_ - fromText);
  }
  return out.Take();
}

} // namespace kestrun
