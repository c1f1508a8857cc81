#include "patcher/engine/InstallJournal.h"

#include "common/AtomicFile.h"
#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Sha256.h"
#include "common/Text.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/engine/JournalRecords.h"
#include "patcher/formats/ErfChanges.h"
#include "patcher/formats/FileSignature.h"
#include "patcher/formats/ResourceTypes.h"
#include "patcher/formats/UERFFile.h"
#include "patcher/instructions/InstructionKeys.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <tuple>
#include <unistd.h>

namespace kestrun {

namespace fs = std::filesystem;

namespace journal {

namespace {

// Fields are separated by tabs and records by line ends; names may hold either, so both are escaped.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    if (text[i] == '\\')
      out += '\\';
    else if (text[i] == 't')
      out += '\t';
    else if (text[i] == 'n')
      out += '\n';
    else if (text[i] == 'r')
      out += '\r';
    else
      return std::nullopt;
  }
  return out;
}

// The order the journal lists an archive's changes in: the resources the archive keeps, then those it
// lost, each by ResRef (any letter case) and type.
std::tuple<bool, std::string, uint16_t> JournalOrder(const TResourceDifference& difference) {
  const TERFResource& resource = difference.after != nullptr ? *difference.after : *difference.before;
  return {difference.after == nullptr, common::ToLowerAscii(resource.ResRef()), resource.type};
}

} // namespace

std::string Record(std::initializer_list<std::string_view> fields) {
  std::string line;
  for (std::string_view field : fields) {
    if (!line.empty()) line += '\t';
    line += Escaped(field);
  }
  return line + '\n';
}

bool IsState(std::string_view state) {
  if (state == kAbsentState || state == kUnknownState) return true;
  return state.size() == 64 && std::all_of(state.begin(), state.end(),
                                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsResourceType(std::string_view text) {
  const std::optional<uint32_t> type = common::DigitsToUInt32(text);
  return type && *type <= 0xFFFF;
}

std::string FileRecord(const TJournalChange& change) {
  return Record({kFileTag, change.File, change.Before, change.After, change.ByResource ? kByResourceKind : kWholeKind});
}

std::string ResourceRecord(const TJournalChange& change) {
  return Record({kResourceTag, change.File, change.ResRef, std::to_string(change.Type), change.ArchiveBefore,
                 change.Before, change.After});
}

std::string FolderRecord(const std::string& folder) { return Record({kFolderTag, folder}); }

std::string RunRecord(const fs::path& gameFolder) { return Record({kRunTag, gameFolder.string()}); }

[[noreturn]] void Damaged(const fs::path& file, size_t line, const std::string& what) {
  throw EJournalError(
      "The install journal " + file.string() + " is damaged at line " + std::to_string(line) + ": " + what,
      EJournalError::kErrDamaged);
}

// The fields of one journal line, checked against what its tag needs.
std::vector<std::string> Fields(const fs::path& file, size_t number, std::string_view line) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    std::optional<std::string> field = Unescaped(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (!field) Damaged(file, number, "a broken escape");
    fields.push_back(std::move(*field));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// True when the file begins as an archive does; only then is it read whole and compared by resource.
bool BeginsAsArchive(const fs::path& path) {
  constexpr size_t kSignatureSize = 4;
  try {
    const std::string head = common::ReadFileHead(path, kSignatureSize);
    return head.size() == kSignatureSize && IsArchiveSignature(head);
  } catch (const common::ERunTimeError&) {
    return false; // no file to read: nothing to compare by resource
  }
}

// The archive in `bytes`, its resources sharing them.
std::optional<TERFFile> ArchiveOf(std::shared_ptr<const std::string> bytes) {
  if (!IsArchiveSignature(*bytes)) return std::nullopt;
  TERFFile archive;
  try {
    archive.LoadFromBytes(std::move(bytes));
  } catch (const EERFError&) {
    return std::nullopt;
  }
  return archive;
}

// The changes between two versions of an archive, one per resource added, replaced or removed.
std::vector<TJournalChange> ResourceChanges(const std::string& file, const std::string& archiveBefore,
                                            const TERFFile& before, const TERFFile& after) {
  std::vector<TResourceDifference> differences = DifferingResources(before, after);
  std::sort(differences.begin(), differences.end(), [](const TResourceDifference& a, const TResourceDifference& b) {
    return JournalOrder(a) < JournalOrder(b);
  });
  std::vector<TJournalChange> changes;
  for (const TResourceDifference& difference : differences) {
    const TERFResource* was = difference.before;
    const TERFResource* is = difference.after;
    TJournalChange change;
    change.File = file;
    change.ResRef = std::string((was != nullptr ? was : is)->ResRef());
    change.Type = (was != nullptr ? was : is)->type;
    change.ArchiveBefore = archiveBefore;
    change.Before = was != nullptr ? common::Sha256::Of(was->data) : std::string(kAbsentState);
    change.After = is != nullptr ? common::Sha256::Of(is->data) : std::string(kAbsentState);
    changes.push_back(std::move(change));
  }
  return changes;
}

TERFFile LoadArchive(common::TFileSystem& files, const fs::path& file) {
  TERFFile archive;
  archive.LoadFromBytes(std::make_shared<const std::string>(files.ReadWholeFile(file)));
  return archive;
}

std::string StateOfFile(common::TFileSystem& files, const fs::path& path) {
  if (!files.FileExists(path)) return std::string(kAbsentState);
  return common::Sha256::OfFile(path);
}

std::string StateOfResource(const TERFFile& archive, const std::string& resRef, uint16_t type) {
  const TERFResource* resource = archive.Find(resRef, type);
  return resource != nullptr ? common::Sha256::Of(resource->data) : std::string(kAbsentState);
}

std::string HostForm(const std::string& relative) { return fs::path(relative).make_preferred().string(); }

std::string ResourceShown(const TJournalChange& change) {
  return change.ResRef + "." + ResourceTypeText(change.Type) + " in " + HostForm(change.File);
}

} // namespace journal

using namespace journal;

fs::path StateFolder(const fs::path& gameFolder) { return gameFolder / kStateFolderName; }
fs::path JournalFolder(const TJournalPlace& place) { return StateFolder(place.GameFolder) / place.ModKey; }
fs::path JournalFile(const TJournalPlace& place) { return JournalFolder(place) / "journal.txt"; }
fs::path JournalCopy(const TJournalPlace& place, std::string_view state) {
  return JournalFolder(place) / "copies" / std::string(state);
}
fs::path OldJournalFile(const fs::path& programFolder) { return programFolder / kOldJournalFolderName / "journal.txt"; }

std::string ModRecordKey(const TSettings& settings, std::string_view option, std::string_view instructionFile,
                         const fs::path& dataFolder) {
  // Many mods leave the caption at its default: two of them with "changes.ini" would share a record,
  // and a reinstall of one would take the other out. Their folders tell them apart.
  std::string name = settings.WrittenWindowCaption;
  if (name.empty()) {
    const fs::path folder = common::WithoutTrailingSeparator(common::AbsolutePath(dataFolder).lexically_normal());
    name = common::FolderName(folder.parent_path().string());
  }
  return common::Sha256::Of(name + '\n' + std::string(option) + '\n' + common::ToLowerAscii(instructionFile))
      .substr(0, 32);
}

namespace journal {

constexpr std::string_view kStateIdFile = "id";

// `path` is inside `root` (also through links), or raises the refusal every command gives.
void RequireInside(common::TFileSystem& files, const fs::path& path, const fs::path& root,
                   const std::string& rootName) {
  if (!files.IsBelow(path, root)) {
    throw EJournalError(common::UnsafePathMessage(path, rootName), EJournalError::kErrUnsafe);
  }
}

// The identity the state folder of `gameFolder` holds; empty when it has none.
std::string StateIdentity(common::TFileSystem& files, const fs::path& gameFolder) {
  const fs::path file = StateFolder(gameFolder) / kStateIdFile;
  RequireInside(files, file, gameFolder, "game");
  if (!files.FileExists(file)) return {};
  return std::string(common::Trim(files.ReadWholeFile(file)));
}

std::string RandomIdentity() {
  std::random_device source;
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    id += part;
  }
  return id;
}

// True for the journal's own files: nothing inside a state folder is ever recorded as a change.
bool IsOwnRecord(const fs::path& path) {
  for (const fs::path& part : path.lexically_normal()) {
    if (part == kStateFolderName) return true;
  }
  return false;
}

} // namespace journal

bool IsInStateFolder(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  for (const fs::path& form : {absolute.lexically_normal(), fs::weakly_canonical(absolute, ec)}) {
    for (const fs::path& part : form) {
      if (common::EqualsIgnoreCase(part.string(), kStateFolderName)) return true;
    }
  }
  return false;
}

void RequireRecordInside(const TJournalPlace& place, common::TFileSystem& files) {
  const fs::path record = JournalFolder(place);
  for (const fs::path& path : {StateFolder(place.GameFolder), record, record / "copies", record / "journal.txt"}) {
    RequireInside(files, path, place.GameFolder, "game");
  }
}

std::string EnsureStateFolder(const fs::path& gameFolder, common::TFileSystem& files) {
  // Never through a state folder that leads out of the game folder.
  RequireInside(files, StateFolder(gameFolder), gameFolder, "game");
  // What a run killed while it wrote the identity left; every caller holds the game folder.
  files.RemoveStaleTemporaries(StateFolder(gameFolder));
  std::string id = StateIdentity(files, gameFolder);
  if (!id.empty()) return id;
  files.CreateFolderPath(StateFolder(gameFolder));
  id = RandomIdentity();
  files.ReplaceWholeFile(StateFolder(gameFolder) / kStateIdFile, id + '\n');
  return id;
}

// ---------------------------------------------------------------------------------------------------------
// Reading and writing the journal text

TInstallJournal TInstallJournal::Load(const TJournalPlace& place, common::TFileSystem& files) {
  RequireRecordInside(place, files);
  const fs::path file = JournalFile(place);
  if (!files.FileExists(file)) return {};
  TInstallJournal journal = LoadFile(file, files);
  // A run killed before its first record left an empty journal: nothing to act on, nothing to check.
  if (journal.runs_.empty()) return {};
  // Only a journal written in this game folder speaks for it: a path or identity read from elsewhere
  // would let a file of anyone's choosing say what to delete and overwrite.
  const std::string id = StateIdentity(files, place.GameFolder);
  if (id.empty() || journal.stateId_ != id) {
    throw EJournalError("The install journal " + file.string() + " was not written in the game folder " +
                            place.GameFolder.string() + ": it is not acted on.",
                        EJournalError::kErrForeign);
  }
  return journal;
}

TInstallJournal TInstallJournal::LoadFile(const fs::path& file, common::TFileSystem& files) {
  TInstallJournal journal;
  if (!files.FileExists(file)) return journal;
  const std::string text = files.ReadWholeFile(file);
  size_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break; // cut short by a kill: its change was never made
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    ++number;
    if (number == 1) {
      if (line != kHeader) Damaged(file, number, "not an install journal");
      continue;
    }
    const std::vector<std::string> f = Fields(file, number, line);
    const std::string& tag = f[0];
    if (number == 2 && tag == kStateTag && f.size() == 2) {
      journal.stateId_ = f[1];
      continue;
    }
    if (tag == kRunTag && f.size() == 2) {
      journal.runs_.push_back(TJournalRun{.GameFolder = f[1], .CreatedFolders = {}, .Changes = {}, .Finished = false});
      continue;
    }
    if (journal.runs_.empty() || journal.runs_.back().Finished) Damaged(file, number, "a record outside a run");
    TJournalRun& run = journal.runs_.back();
    if (tag == kEndTag && f.size() == 1) {
      run.Finished = true;
    } else if ((tag == kFolderTag || tag == kFileTag || tag == kResourceTag) && f.size() >= 2 &&
               !common::IsSafeRelativePath(f[1])) {
      Damaged(file, number, "a path that leads out of the game folder");
    } else if (tag == kFolderTag && f.size() == 2) {
      run.CreatedFolders.push_back(f[1]);
    } else if (tag == kFileTag && f.size() == 5 && IsState(f[2]) && IsState(f[3]) &&
               (f[4] == kWholeKind || f[4] == kByResourceKind)) {
      run.Changes.push_back(TJournalChange{.File = f[1],
                                           .ResRef = {},
                                           .Type = 0,
                                           .ArchiveBefore = {},
                                           .Before = f[2],
                                           .After = f[3],
                                           .ByResource = f[4] == kByResourceKind});
    } else if (tag == kResourceTag && f.size() == 7 && !f[2].empty() && IsResourceType(f[3]) && IsState(f[4]) &&
               IsState(f[5]) && IsState(f[6])) {
      run.Changes.push_back(TJournalChange{.File = f[1],
                                           .ResRef = f[2],
                                           .Type = static_cast<uint16_t>(*common::DigitsToUInt32(f[3])),
                                           .ArchiveBefore = f[4],
                                           .Before = f[5],
                                           .After = f[6],
                                           .ByResource = false});
    } else {
      Damaged(file, number, "an unknown record");
    }
  }
  return journal;
}

bool TInstallJournal::RecordsInstall() const {
  return std::any_of(runs_.begin(), runs_.end(), [](const TJournalRun& run) {
    return run.Finished && (!run.Changes.empty() || !run.CreatedFolders.empty());
  });
}

std::string TInstallJournal::Text(const std::vector<TJournalRun>& runs, const std::string& stateId) {
  std::string text = std::string(kHeader) + '\n';
  if (!stateId.empty()) text += Record({kStateTag, stateId});
  for (const TJournalRun& run : runs) {
    text += RunRecord(run.GameFolder);
    for (const std::string& folder : run.CreatedFolders) text += FolderRecord(folder);
    for (const TJournalChange& change : run.Changes)
      text += change.IsResource() ? ResourceRecord(change) : FileRecord(change);
    if (run.Finished) text += Record({kEndTag});
  }
  return text;
}

} // namespace kestrun
