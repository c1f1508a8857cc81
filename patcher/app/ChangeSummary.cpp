#include "patcher/app/ChangeSummary.h"

#include "common/AtomicFile.h"
#include "common/ByteCursor.h"
#include "common/DisplayText.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "patcher/formats/FileSignature.h"
#include "patcher/formats/GffDump.h"
#include "patcher/formats/UERFFile.h"
#include "patcher/formats/UGFFHandler.h"
#include "patcher/formats/USSFFile.h"
#include "patcher/formats/UTLKFile.h"
#include "patcher/twoda/U2DAEdit.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

TChangedFormat FormatOf(std::string_view bytes) {
  const TFileSignature* signature = FindFileSignature(bytes);
  if (signature == nullptr) return TChangedFormat::Other;
  switch (signature->format) {
    case TFileFormat::TalkTable:
      return TChangedFormat::TalkTable;
    case TFileFormat::TwoDA:
      return TChangedFormat::TwoDA;
    case TFileFormat::GFF:
      return TChangedFormat::GFF;
    case TFileFormat::SoundSet:
      return TChangedFormat::SoundSet;
    case TFileFormat::Archive:
      return TChangedFormat::Archive;
    case TFileFormat::RichText:
      break;
  }
  return TChangedFormat::Other;
}

TChange Value(TChangeKind kind, std::string subject, std::optional<std::string> before,
              std::optional<std::string> after) {
  return {kind, std::move(subject), std::move(before), std::move(after), {}};
}

// --- Talk tables ---

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string FloatText(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// An entry's fields besides its text, by name, as the dump shows them.
std::vector<std::pair<std::string, std::string>> EntryFields(const TTLKString& entry) {
  const TSoundResRef sound = entry.GetSoundResRef();
  const std::string_view soundBytes(reinterpret_cast<const char*>(sound.data()), sound.size());
  return {{"flags", Hex32(entry.GetFlags())},
          {"sound", common::DisplayText(common::TextUpToZero(soundBytes))},
          {"volume", std::to_string(entry.GetVolumeVariance())},
          {"pitch", std::to_string(entry.GetPitchVariance())},
          {"length", FloatText(entry.GetSoundLength())}};
}

std::vector<TChange> TalkTableChanges(std::string_view before, std::string_view after) {
  const std::unique_ptr<TTLKFileHandler> old = TTLKFileHandler::FromBytes(before);
  const std::unique_ptr<TTLKFileHandler> now = TTLKFileHandler::FromBytes(after);
  std::vector<TChange> changes;
  const uint32_t count = std::max(old->StringCount(), now->StringCount());
  for (uint32_t strRef = 0; strRef < count; ++strRef) {
    const std::string subject = "StrRef " + std::to_string(strRef);
    const TTLKString* was = strRef < old->StringCount() ? old->Strings().At(strRef) : nullptr;
    const TTLKString* is = strRef < now->StringCount() ? now->Strings().At(strRef) : nullptr;
    if (was == nullptr) {
      changes.push_back(Value(TChangeKind::Added, subject, std::nullopt, common::DisplayText(is->GetText())));
      continue;
    }
    if (is == nullptr) {
      changes.push_back(Value(TChangeKind::Removed, subject, common::DisplayText(was->GetText()), std::nullopt));
      continue;
    }
    TChange change{TChangeKind::Changed, subject, std::nullopt, std::nullopt, {}};
    if (was->GetText() != is->GetText()) {
      change.before = common::DisplayText(was->GetText());
      change.after = common::DisplayText(is->GetText());
    }
    const auto wasFields = EntryFields(*was);
    const auto isFields = EntryFields(*is);
    for (size_t i = 0; i < wasFields.size(); ++i) {
      if (wasFields[i].second == isFields[i].second) continue;
      change.parts.push_back(Value(TChangeKind::Changed, wasFields[i].first, wasFields[i].second, isFields[i].second));
    }
    if (change.before || !change.parts.empty()) changes.push_back(std::move(change));
  }
  return changes;
}

// --- 2DA tables ---

T2DAHandler LoadTable(std::string_view bytes) {
  T2DAHandler table;
  table.LoadFromBytes(bytes);
  return table;
}

std::string Cell(const T2DAHandler& table, int32_t row, int32_t column) {
  return common::DisplayText(table.GetCellValue(row, column));
}

// The column of `table` labelled exactly `label`, or -1.
int32_t ColumnLabelled(const T2DAHandler& table, const std::string& label) {
  for (int32_t column = 0; column < table.ColumnCount(); ++column) {
    if (table.GetColumnLabel(column) == label) return column;
  }
  return -1;
}

std::vector<TChange> TwoDAChanges(std::string_view before, std::string_view after) {
  const T2DAHandler old = LoadTable(before);
  const T2DAHandler now = LoadTable(after);
  std::vector<TChange> changes;
  // Where each column of the new table was in the old one (-1: added).
  std::vector<int32_t> oldColumn;
  for (int32_t column = 0; column < now.ColumnCount(); ++column) {
    oldColumn.push_back(ColumnLabelled(old, now.GetColumnLabel(column)));
  }
  for (int32_t column = 0; column < old.ColumnCount(); ++column) {
    const std::string label = old.GetColumnLabel(column);
    if (ColumnLabelled(now, label) < 0) changes.push_back(Value(TChangeKind::Removed, "column " + label, {}, {}));
  }
  // An added column's cells of the rows that were there; an added row shows its own.
  const int32_t keptRows = std::min(old.RowCount(), now.RowCount());
  for (int32_t column = 0; column < now.ColumnCount(); ++column) {
    if (oldColumn[column] >= 0) continue;
    TChange added{TChangeKind::Added, "column " + now.GetColumnLabel(column), std::nullopt, std::nullopt, {}};
    for (int32_t row = 0; row < keptRows; ++row) {
      added.parts.push_back(Value(TChangeKind::Added, "row " + std::to_string(row), {}, Cell(now, row, column)));
    }
    changes.push_back(std::move(added));
  }
  for (int32_t row = 0; row < std::max(old.RowCount(), now.RowCount()); ++row) {
    const std::string subject = "row " + std::to_string(row);
    if (row >= now.RowCount()) {
      changes.push_back(Value(TChangeKind::Removed, subject, {}, {}));
      continue;
    }
    const bool added = row >= old.RowCount();
    TChange change{added ? TChangeKind::Added : TChangeKind::Changed, subject, std::nullopt, std::nullopt, {}};
    const std::string label = common::DisplayText(now.GetRowLabel(row));
    if (added || common::DisplayText(old.GetRowLabel(row)) != label) {
      change.parts.push_back(Value(change.kind, "row label",
                                   added ? std::nullopt : std::optional(common::DisplayText(old.GetRowLabel(row))),
                                   label));
    }
    for (int32_t column = 0; column < now.ColumnCount(); ++column) {
      const std::string cell = Cell(now, row, column);
      if (added) {
        change.parts.push_back(Value(TChangeKind::Added, now.GetColumnLabel(column), {}, cell));
      } else if (oldColumn[column] >= 0 && Cell(old, row, oldColumn[column]) != cell) {
        change.parts.push_back(
            Value(TChangeKind::Changed, now.GetColumnLabel(column), Cell(old, row, oldColumn[column]), cell));
      }
    }
    if (added || !change.parts.empty()) changes.push_back(std::move(change));
  }
  return changes;
}

// --- GFF files ---

// One value field of a GFF as the dump shows it.
struct TGffValue {
  std::string path; // numbered after the first when a path comes again
  std::string type;
  std::string value;
};

std::vector<TGffValue> GffValues(std::string_view bytes) {
  TGFFFileHandler gff;
  gff.LoadFromBytes(bytes);
  std::vector<TGffValue> values;
  std::map<std::string, int> seen;
  std::istringstream lines(DumpGff(gff));
  for (std::string line; std::getline(lines, line);) {
    const size_t pathEnd = line.find('\t');
    const size_t typeEnd = line.find('\t', pathEnd + 1);
    TGffValue value{line.substr(0, pathEnd), line.substr(pathEnd + 1, typeEnd - pathEnd - 1), line.substr(typeEnd + 1)};
    if (const int count = ++seen[value.path]; count > 1) value.path += " (" + std::to_string(count) + ")";
    values.push_back(std::move(value));
  }
  return values;
}

std::map<std::string, const TGffValue*> ByPath(const std::vector<TGffValue>& values) {
  std::map<std::string, const TGffValue*> byPath;
  for (const TGffValue& value : values) byPath.emplace(value.path, &value);
  return byPath;
}

std::vector<TChange> GffChanges(std::string_view before, std::string_view after) {
  const std::vector<TGffValue> old = GffValues(before);
  const std::vector<TGffValue> now = GffValues(after);
  const auto oldByPath = ByPath(old);
  const auto nowByPath = ByPath(now);
  std::vector<TChange> changes;
  for (const TGffValue& value : now) {
    const auto was = oldByPath.find(value.path);
    if (was == oldByPath.end()) {
      changes.push_back(Value(TChangeKind::Added, value.path, {}, value.value));
    } else if (was->second->type != value.type || was->second->value != value.value) {
      changes.push_back(Value(TChangeKind::Changed, value.path, was->second->value, value.value));
    }
  }
  for (const TGffValue& value : old) {
    if (nowByPath.count(value.path) == 0) changes.push_back(Value(TChangeKind::Removed, value.path, value.value, {}));
  }
  return changes;
}

// --- Sound sets ---

std::string SlotText(uint32_t strRef) { return strRef == kSSFNoStrRef ? "none" : std::to_string(strRef); }

std::vector<TChange> SoundSetChanges(std::string_view before, std::string_view after) {
  TSSFFile old;
  old.LoadFromBytes(before);
  TSSFFile now;
  now.LoadFromBytes(after);
  std::vector<TChange> changes;
  for (size_t slot = 0; slot < std::max(old.EntryCount(), now.EntryCount()); ++slot) {
    const std::optional<uint32_t> was = slot < old.EntryCount() ? std::optional(old.StrRef(slot)) : std::nullopt;
    const std::optional<uint32_t> is = slot < now.EntryCount() ? std::optional(now.StrRef(slot)) : std::nullopt;
    if (was == is) continue;
    const TChangeKind kind = !was ? TChangeKind::Added : !is ? TChangeKind::Removed : TChangeKind::Changed;
    changes.push_back(Value(kind, SSFSlotName(slot), was ? std::optional(SlotText(*was)) : std::nullopt,
                            is ? std::optional(SlotText(*is)) : std::nullopt));
  }
  return changes;
}

// --- Archives ---

std::vector<TChange> ContentChanges(TChangedFormat format, std::string_view before, std::string_view after);

// A resource's key: its ResRef in lower case (archives compare them without regard to case) and type.
std::pair<std::string, uint16_t> KeyOf(const TERFResource& resource) {
  return {common::ToLowerAscii(resource.ResRef()), resource.type};
}

std::vector<TChange> ArchiveChanges(std::string_view before, std::string_view after) {
  TERFFile old;
  old.LoadFromBytes(before);
  TERFFile now;
  now.LoadFromBytes(after);
  std::map<std::pair<std::string, uint16_t>, const TERFResource*> oldByKey;
  for (const TERFResource& resource : old.Resources()) oldByKey.emplace(KeyOf(resource), &resource);
  std::set<std::pair<std::string, uint16_t>> nowKeys;
  std::vector<TChange> changes;
  for (const TERFResource& resource : now.Resources()) {
    nowKeys.insert(KeyOf(resource));
    const auto was = oldByKey.find(KeyOf(resource));
    if (was == oldByKey.end()) {
      changes.push_back(Value(TChangeKind::Added, ResourceFileName(resource), {}, {}));
    } else if (was->second->data != resource.data) {
      TChange changed{TChangeKind::Changed, ResourceFileName(resource), std::nullopt, std::nullopt, {}};
      const TChangedFormat format = FormatOf(resource.data);
      if (format == FormatOf(was->second->data))
        changed.parts = ContentChanges(format, was->second->data, resource.data);
      changes.push_back(std::move(changed));
    }
  }
  for (const TERFResource& resource : old.Resources()) {
    if (nowKeys.count(KeyOf(resource)) == 0) {
      changes.push_back(Value(TChangeKind::Removed, ResourceFileName(resource), {}, {}));
    }
  }
  return changes;
}

// --- Other files ---

// More runs of changed bytes than this say nothing a reader can follow: such a file was replaced.
constexpr size_t kMostByteRuns = 16;

// The runs of bytes that differ between two files of one size when there are few (the numbers a
// binary patch writes into a script); none otherwise.
std::vector<TChange> ByteChanges(std::string_view before, std::string_view after) {
  if (before.size() != after.size()) return {};
  std::vector<TChange> changes;
  for (size_t from = 0; from < before.size();) {
    if (before[from] == after[from]) {
      ++from;
      continue;
    }
    size_t end = from;
    while (end < before.size() && before[end] != after[end]) ++end;
    if (changes.size() == kMostByteRuns) return {};
    const std::string subject = end - from == 1 ? "byte " + std::to_string(from)
                                                : "bytes " + std::to_string(from) + "-" + std::to_string(end - 1);
    changes.push_back(Value(TChangeKind::Changed, subject, common::HexText(before.substr(from, end - from)),
                            common::HexText(after.substr(from, end - from))));
    from = end;
  }
  return changes;
}

// The changes inside a file of `format` whose bytes were `before` and are `after`. Raises the
// format handler's error for a file it cannot read.
std::vector<TChange> ContentChanges(TChangedFormat format, std::string_view before, std::string_view after) {
  switch (format) {
    case TChangedFormat::TalkTable:
      return TalkTableChanges(before, after);
    case TChangedFormat::TwoDA:
      return TwoDAChanges(before, after);
    case TChangedFormat::GFF:
      return GffChanges(before, after);
    case TChangedFormat::SoundSet:
      return SoundSetChanges(before, after);
    case TChangedFormat::Archive:
      return ArchiveChanges(before, after);
    case TChangedFormat::Other:
      return ByteChanges(before, after);
    case TChangedFormat::Folder:
      break;
  }
  return {};
}

// --- Files and trees ---

std::optional<std::string> FileBytes(const fs::path& file) {
  if (!common::FileExists(file)) return std::nullopt;
  return common::ReadWholeFile(file);
}

bool IsFolder(const fs::path& path, bool followLinks) {
  std::error_code ec;
  return fs::is_directory(followLinks ? fs::status(path, ec) : fs::symlink_status(path, ec));
}

bool IsLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// The kind of change between two states of a place, nothing when it was and is there (or neither).
std::optional<TChangeKind> KindOf(bool was, bool is) {
  if (was == is) return std::nullopt;
  return is ? TChangeKind::Added : TChangeKind::Removed;
}

std::string_view FormatWord(TChangedFormat format) {
  switch (format) {
    case TChangedFormat::TalkTable:
      return "talk table";
    case TChangedFormat::TwoDA:
      return "2DA table";
    case TChangedFormat::GFF:
      return "GFF file";
    case TChangedFormat::SoundSet:
      return "sound set";
    case TChangedFormat::Archive:
      return "archive";
    case TChangedFormat::Folder:
      return "folder";
    case TChangedFormat::Other:
      break;
  }
  return "file";
}

std::string_view KindWord(TChangeKind kind) {
  switch (kind) {
    case TChangeKind::Added:
      return "added";
    case TChangeKind::Removed:
      return "removed";
    case TChangeKind::Changed:
      break;
  }
  return "changed";
}

// What happened to a file, as its line says it.
std::string FileWhat(const TFileChange& file) {
  if (file.fromMod) return file.kind == TChangeKind::Added ? "copied from the mod" : "replaced by the mod's copy";
  if (file.kind == TChangeKind::Added && file.format == TChangedFormat::Folder) return "created";
  // Bytes that were all replaced say nothing a reader can follow.
  if (file.kind == TChangeKind::Changed && file.format == TChangedFormat::Other && file.changes.empty()) {
    return "replaced";
  }
  return std::string(KindWord(file.kind));
}

std::string FileLine(const TFileChange& file) {
  const std::string what = FileWhat(file);
  std::string line = file.path + ": " + std::string(FormatWord(file.format)) + " " + what;
  if (file.unreadable) line += " (its content cannot be compared: " + *file.unreadable + ")";
  return line;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A change's line; the kind is left out where it is its parent's.
void PrintChange(const TChange& change, const std::optional<TChangeKind>& parentKind, size_t depth, std::ostream& out) {
  std::string line(2 * depth, ' ');
  line += change.subject;
  if (change.kind != parentKind) line += " " + std::string(KindWord(change.kind));
  if (change.before && change.after) {
    line += ": " + Quoted(*change.before) + " -> " + Quoted(*change.after);
  } else if (change.before || change.after) {
    line += ": " + Quoted(change.before ? *change.before : *change.after);
  }
  out << line << '\n';
  for (const TChange& part : change.parts) PrintChange(part, change.kind, depth + 1, out);
}

} // namespace

std::optional<TFileChange> DescribeFileChange(std::string shownPath, const std::optional<std::string>& before,
                                              const std::optional<std::string>& after,
                                              const std::optional<std::string>& modCopy) {
  if (before == after) return std::nullopt;
  TFileChange change;
  change.path = std::move(shownPath);
  change.kind = KindOf(before.has_value(), after.has_value()).value_or(TChangeKind::Changed);
  change.format = FormatOf(after ? *after : *before);
  // A file that the mod's copy replaced as it is: that says more than every byte it changed.
  if (change.kind == TChangeKind::Changed && modCopy == after) {
    change.fromMod = true;
    return change;
  }
  // An added file is told apart from the mod's copy it came from; a removed one needs no more.
  const std::optional<std::string>& baseline = change.kind == TChangeKind::Added ? modCopy : before;
  if (change.kind == TChangeKind::Added && modCopy) change.fromMod = true;
  if (!after || !baseline || FormatOf(*baseline) != change.format) return change;
  try {
    change.changes = ContentChanges(change.format, *baseline, *after);
  } catch (const std::exception& failure) {
    // A file its reader refuses is still a change; the summary says why it shows no more.
    change.unreadable = failure.what();
  }
  return change;
}

TChangeSummary DescribeTreeChanges(const fs::path& before, const fs::path& after,
                                   const std::vector<fs::path>& relativePaths, const fs::path& shownRoot,
                                   const fs::path& modFolder) {
  const std::set<fs::path> paths(relativePaths.begin(), relativePaths.end());
  TChangeSummary summary;
  for (const fs::path& relative : paths) {
    const fs::path was = before / relative;
    const fs::path is = after / relative;
    // A link of `after` stands for the file or folder `before` holds, which the run left alone.
    if (IsLink(is)) continue;
    const std::string shown = (shownRoot / relative).string();
    if (const std::optional<TChangeKind> kind = KindOf(IsFolder(was, true), IsFolder(is, false))) {
      summary.files.push_back({shown, *kind, TChangedFormat::Folder, false, {}, std::nullopt});
    }
    const std::optional<std::string> now = IsRegularFile(is) ? common::ReadWholeFile(is) : std::optional<std::string>();
    const std::optional<std::string> then = FileBytes(was);
    std::optional<std::string> modCopy;
    if (now && !modFolder.empty()) modCopy = FileBytes(common::ResolveChild(modFolder, relative.filename().string()));
    if (std::optional<TFileChange> change = DescribeFileChange(shown, then, now, modCopy)) {
      summary.files.push_back(std::move(*change));
    }
  }
  return summary;
}

std::vector<fs::path> EntriesBelow(const fs::path& root) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == kRunLockFileName || common::AtomicFile::IsTemporaryName(name)) continue;
    // The game folder's install record is the runs' bookkeeping, not a change to the game.
    if (name == kStateFolderName && it.depth() == 0) {
      it.disable_recursion_pending();
      continue;
    }
    entries.push_back(it->path().lexically_relative(root));
  }
  return entries;
}

void PrintChangeSummary(const TChangeSummary& summary, std::ostream& out) {
  for (const TFileChange& file : summary.files) {
    out << FileLine(file) << '\n';
    for (const TChange& change : file.changes) PrintChange(change, std::nullopt, 1, out);
  }
}

} // namespace kestrun
