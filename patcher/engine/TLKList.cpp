#include "common/FileHelpers.h"
#include "common/OpenHashTable.h"
#include "common/Text.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/engine/ListWorkers.h"
#include "patcher/formats/UTLKFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace kestrun {

namespace {

// Finds "the first identical entry in StrRef order" of a talk table without a scan per entry: a
// table over a hash of every field that takes part in the comparison, kept up to date as entries
// are appended. Each class of identical entries is kept once, by its entry with the lowest StrRef;
// entries are owned by the table, which outlives the index. Only the table's entries that could be
// identical to one of the entries to be looked up are indexed: a small filter over a few of their
// bytes passes them, and spares hashing and storing the rest of a large table.
class TIdenticalEntryIndex {
public:
  TIdenticalEntryIndex(TStringDataList& strings, TStringDataList& lookedUp)
      : filter_(FilterWords(lookedUp.Count())), entries_(2 * static_cast<size_t>(lookedUp.Count())) {
    for (TTLKString* entry = lookedUp.GetFirst(); entry != nullptr; entry = lookedUp.GetNext()) {
      const uint64_t key = QuickKey(*entry);
      for (const uint64_t bit : FilterBits(key))
        filter_[(bit >> 6) & (filter_.size() - 1)] |= uint64_t{1} << (bit & 63);
    }
    for (TTLKString* entry = strings.GetFirst(); entry != nullptr; entry = strings.GetNext()) {
      if (MayBeLookedUp(*entry)) Add(*entry);
    }
  }

  // Remembers the entry unless an identical one with a lower StrRef is known already. Only entries
  // that pass the filter can ever be found. `hash` is HashOf(entry), taken once for a search and an
  // addition.
  void Add(const TTLKString& entry) { Add(entry, HashOf(entry)); }
  void Add(const TTLKString& entry, uint64_t hash) {
    if (std::isnan(entry.GetSoundLength())) return;
    entries_.Add(hash, IdenticalTo{entry}, &entry);
  }

  const TTLKString* FindIdentical(const TTLKString& entry, uint64_t hash) const {
    if (std::isnan(entry.GetSoundLength())) return nullptr;
    const TTLKString* const* found = entries_.Find(hash, IdenticalTo{entry});
    return found != nullptr ? *found : nullptr;
  }

  static uint64_t HashOf(const TTLKString& entry) {
    uint64_t hash = std::hash<std::string_view>{}(entry.GetText());
    auto mix = [&hash](uint64_t value) { hash = (hash ^ value) * 0x9E3779B97F4A7C15ull + (hash >> 29); };
    const float length = entry.GetSoundLength();
    mix(entry.GetFlags());
    mix(uint64_t{entry.GetVolumeVariance()} << 32 | entry.GetPitchVariance());
    mix(length == 0.0f ? 0u : std::bit_cast<uint32_t>(length)); // +0 and -0 are equal
    const TSoundResRef sound = entry.GetSoundResRef();
    for (size_t i = 0; i < sound.size(); i += 8) {
      uint64_t part = 0;
      for (size_t k = 0; k < 8; ++k) part = part << 8 | sound[i + k];
      mix(part);
    }
    return hash;
  }

private:
  struct IdenticalTo {
    const TTLKString& entry;
    bool operator()(const TTLKString* known) const { return IdenticalEntries(*known, entry); }
  };

  // About sixteen bits of filter per entry looked up, in a power of two of 64-bit words.
  static size_t FilterWords(int32_t lookedUp) {
    size_t words = 64;
    while (words * 4 < static_cast<size_t>(lookedUp)) words *= 2;
    return words;
  }

  static std::array<uint64_t, 2> FilterBits(uint64_t key) {
    return {key, (key >> 32 | key << 32) * 0x9E3779B97F4A7C15ull};
  }

  bool MayBeLookedUp(const TTLKString& entry) const {
    for (const uint64_t bit : FilterBits(QuickKey(entry))) {
      if ((filter_[(bit >> 6) & (filter_.size() - 1)] & (uint64_t{1} << (bit & 63))) == 0) return false;
    }
    return true;
  }

  // Equal for identical entries: the text's size, its first and last bytes, and the flags.
  static uint64_t QuickKey(const TTLKString& entry) {
    const std::string_view text = entry.GetText();
    uint64_t head = 0;
    uint64_t tail = 0;
    const size_t edge = std::min<size_t>(text.size(), sizeof head);
    if (edge > 0) {
      std::memcpy(&head, text.data(), edge);
      std::memcpy(&tail, text.data() + text.size() - edge, edge);
    }
    uint64_t key = (text.size() * 0x9E3779B97F4A7C15ull) ^ entry.GetFlags();
    key = (key ^ head) * 0xC2B2AE3D27D4EB4Full;
    key = (key ^ tail) * 0x165667B19E3779F9ull;
    return key ^ (key >> 29);
  }

  std::vector<uint64_t> filter_;
  common::OpenHashTable<const TTLKString*> entries_;
};

// The token rows by the append-file index each held when the append of one table began. Every row
// is rewritten once per table, by the entry it named: a StrRef given to one token is never taken for
// the index of a later entry of the same append file. Kept rows are left out: their value is an
// entry of the game's own table, not an index of this append file.
class TTokenRewrite {
public:
  explicit TTokenRewrite(const TStrRefList& tokens) {
    for (size_t row = 0; row < tokens.Count(); ++row) {
      if (!tokens.Kept(row)) rowsByIndex_[tokens.Value(row)].push_back(row);
    }
  }

  // Gives the rows that named `appendIndex` the StrRef `strRef`; `keep` when that entry was in the
  // game's table before the run.
  void Rewrite(TStrRefList& tokens, int32_t appendIndex, int32_t strRef, bool keep) const {
    auto it = rowsByIndex_.find(appendIndex);
    if (it == rowsByIndex_.end()) return;
    for (size_t row : it->second) {
      tokens.SetValue(row, strRef);
      if (keep) tokens.Keep(row);
    }
  }

private:
  std::unordered_map<int32_t, std::vector<size_t>> rowsByIndex_;
};

// Overwrites entries of the game's table `game` (shown as `target`) by entries of the mod's talk table
// `source`, as the section of that name maps them ("gameStrRef=entryIndex"). Every line that cannot
// be applied, and a source that is missing or unreadable, is a warning or error line and costs only
// itself. Returns how many entries were replaced.
int32_t ReplaceEntriesFrom(TRunContext& context, TTLKFileHandler& game, const std::string& target,
                           const TTalkTableReplacement& replacement) {
  const std::string& source = replacement.File;
  if (!context.CheckListFileName(source)) return 0;
  const std::vector<TEntry>& lines = replacement.Lines;
  if (lines.empty()) {
    context.WriteLog("No instruction section found for file " + source + ", skipping...", llWarning);
    return 0;
  }
  const std::optional<std::filesystem::path> path = context.FileHandler().ModFilePath(source);
  if (!path) return 0;
  if (!context.FileHandler().Files().FileExists(*path)) {
    context.WriteLog("Unable to locate file \"" + source + "\" to replace strings with, skipping...", llError);
    return 0;
  }
  std::unique_ptr<TTLKFileHandler> replacements;
  try {
    replacements = std::make_unique<TTLKFileHandler>(*path);
  } catch (const EHell& failure) {
    // Unlike the game's own table, the mod's cannot be mended by the player: only its lines are lost.
    context.WriteLog(
        "Unable to read file \"" + source + "\": " + failure.what() + failure.LogTag().value_or("") + ", skipping...",
        llError);
    return 0;
  }

  int32_t replaced = 0;
  for (const auto& [key, value] : lines) {
    if (!common::IsDigits(key) || !common::IsDigits(value)) {
      context.WriteLog("Invalid replacement \"" + key + "=" + value + "\" for file " + source +
                           ", a StrRef and an entry index are expected. Skipping...",
                       llWarning);
      continue;
    }
    const std::optional<uint32_t> strRef = common::DigitsToUInt32(key);
    const std::optional<uint32_t> index = common::DigitsToUInt32(value);
    if (!strRef || *strRef >= game.StringCount()) {
      context.WriteLog("StrRef " + key + " is beyond the " + std::to_string(game.StringCount()) + " entries of " +
                           target + ", unable to replace it with entry " + value + " of " + source + ", skipping...",
                       llError);
      continue;
    }
    if (!index || *index >= replacements->StringCount()) {
      context.WriteLog("Entry " + value + " is beyond the " + std::to_string(replacements->StringCount()) +
                           " entries of " + source + ", unable to replace StrRef " + key + " of " + target +
                           " with it, skipping...",
                       llError);
      continue;
    }
    game.ReplaceEntry(*strRef, *replacements->Strings().At(*index));
    context.WriteLog("Replacing StrRef " + key + " of " + target + " with entry " + value + " of " + source + ".",
                     llDebug);
    ++replaced;
  }
  return replaced;
}

} // namespace

void TTLKListWorker::Run() {
  LoadStrRefTokens();
  if (strRefTokens_.Count() > 0 && !fileHandler_.Files().FileExists(appendTLKPath_) &&
      !fileHandler_.Files().FileExists(appendFTLKPath_)) {
    // Left as they are, the append-file indices would pass for StrRefs of the game's own strings.
    strRefTokens_.Clear();
    WriteLog("StrRef tokens are listed in the TLKList, but no append.tlk or appendf.tlk file was found in " +
                 dataFolder_ + "! The tokens are left unset.",
             llError);
  } else {
    AppendTalkTable(1);
    AppendTalkTable(2);
  }
  ReplaceTalkTableEntries();
}

void TTLKListWorker::LoadStrRefTokens() {
  strRefTokens_.Clear();
  WriteLog("Loading StrRef token table...", llDebug);
  for (const TStrRefToken& token : parsed_.TalkTables.Tokens) {
    strRefTokens_.Add(common::DigitsToInt32(token.Number), common::DigitsToInt32(token.Index));
  }
  if (strRefTokens_.Count() > 0) {
    WriteLog(std::to_string(strRefTokens_.Count()) + " StrRef tokens found and indexed.", llDebug);
  }
}

void TTLKListWorker::AppendTalkTable(int32_t kind) {
  const std::string target = kind == 1 ? "dialog.tlk" : "dialogf.tlk";
  const std::string& appendPath = kind == 1 ? appendTLKPath_ : appendFTLKPath_;
  if (strRefTokens_.Count() == 0 || !fileHandler_.Files().FileExists(appendPath)) return;
  if (!fileHandler_.ModFileInside(appendPath)) return;

  const std::string path = LocateTalkTable(target);
  WriteLog("Appending strings to TLK file " + path, llInstall);
  journal_.HashAhead(path);

  TTLKFileHandler game(path);
  const uint32_t gameEntries = game.StringCount(); // entries the game's table held before this append
  TTLKFileHandler append(appendPath);
  TIdenticalEntryIndex index(game.Strings(), append.Strings());
  const TTokenRewrite rewrite(strRefTokens_);
  int32_t appended = 0;
  int32_t reused = 0;
  for (TTLKString* entry = append.Strings().GetFirst(); entry != nullptr; entry = append.Strings().GetNext()) {
    const int32_t i = entry->GetStrRef();
    const uint64_t hash = TIdenticalEntryIndex::HashOf(*entry);
    if (const TTLKString* identical = index.FindIdentical(*entry, hash)) {
      const int32_t j = identical->GetStrRef();
      rewrite.Rewrite(strRefTokens_, i, j, static_cast<uint32_t>(j) < gameEntries);
      if (LogShows(llDebug)) {
        WriteLog("Identical string for append StrRef " + std::to_string(i) + " found in " + target + " StrRef " +
                     std::to_string(j) + ", reusing it instead.",
                 llDebug);
      }
      ++reused;
      continue;
    }
    TTLKString& added = game.AddEntry(std::make_unique<TTLKString>(*entry));
    index.Add(added, hash); // a copy of the entry, its hash the same
    const int32_t n = added.GetStrRef();
    if (LogShows(llDebug))
      WriteLog("Appending new entry to " + target + ", new StrRef is " + std::to_string(n), llDebug);
    rewrite.Rewrite(strRefTokens_, i, n, false);
    ++appended;
  }

  if (fileHandler_.MakeBackup()) fileHandler_.ReportBackup(fileHandler_.FileName());
  game.SaveToFile(path, fileHandler_.Files());
  if (appended > 0 && reused > 0) {
    WriteLog(target + " file updated with " + std::to_string(appended) + " new entries, " + std::to_string(reused) +
                 " entries already existed.",
             llInstall);
  } else if (appended > 0) {
    WriteLog(target + " file updated with " + std::to_string(appended) + " new entries.", llInstall);
  } else {
    WriteLog(target + " file not updated, all " + std::to_string(reused) + " entries were already present.", llInstall);
  }
}

std::string TTLKListWorker::LocateTalkTable(const std::string& target) {
  currentFile_ = target;
  if (!fileHandler_.LocateFile(target, pfkTLK, false)) {
    strRefTokens_.Clear();
    WriteLog("No " + target + " file specified. Unable to proceed!", llError);
    throw EAbort("No TLK file loaded. Unable to proceed.", EAbort::kErrNoTalkTable);
  }
  return fileHandler_.GetFilePath();
}

void TTLKListWorker::ReplaceTalkTableEntries() {
  const std::vector<TTalkTableReplacement>& sources = parsed_.TalkTables.Replacements;
  if (sources.empty()) return;
  const std::string target = "dialog.tlk";
  const std::string path = LocateTalkTable(target);
  WriteLog("Replacing strings in TLK file " + path, llInstall);
  journal_.HashAhead(path);

  TTLKFileHandler game(path);
  int32_t replaced = 0;
  for (const TTalkTableReplacement& source : sources) replaced += ReplaceEntriesFrom(context_, game, target, source);
  if (replaced == 0) {
    // Nothing of the mod's reached the table: it is neither backed up nor written.
    WriteLog(target + " file not updated, no entries were replaced.", llInstall);
    return;
  }
  if (fileHandler_.MakeBackup()) fileHandler_.ReportBackup(fileHandler_.FileName());
  game.SaveToFile(path, fileHandler_.Files());
  WriteLog(target + " file updated with " + std::to_string(replaced) + " replaced entries.", llInstall);
}

} // namespace kestrun
