#include "patcher/engine/InstallJournal.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/FolderMirror.h"
#include "common/HostPath.h"
#include "common/Sha256.h"
#include "common/Text.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/formats/ResourceTypes.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/formats/UERFFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "kestrun-journal\t1";
constexpr std::string_view kStateTag = "state";
constexpr std::string_view kRunTag = "run";
constexpr std::string_view kFolderTag = "folder";
constexpr std::string_view kFileTag = "file";
constexpr std::string_view kResourceTag = "resource";
constexpr std::string_view kEndTag = "end";
constexpr std::string_view kWholeKind = "whole";
constexpr std::string_view kByResourceKind = "resources";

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

bool IsArchiveSignature(std::string_view bytes) {
  const std::string_view tag = bytes.substr(0, 4);
  return tag == "ERF " || tag == "MOD " || tag == "SAV ";
}

// True when the file begins as an archive does; only then is it read whole and compared by resource.
bool BeginsAsArchive(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  return got == sizeof head && IsArchiveSignature(std::string_view(head, sizeof head));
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

using TResourceKey = std::pair<std::string, uint16_t>;

TResourceKey KeyOf(const TERFResource& resource) { return {common::ToLowerAscii(resource.ResRef()), resource.type}; }

std::map<TResourceKey, const TERFResource*> ResourcesByKey(const TERFFile& archive) {
  std::map<TResourceKey, const TERFResource*> byKey;
  for (const TERFResource& resource : archive.Resources()) byKey.emplace(KeyOf(resource), &resource);
  return byKey;
}

// The changes between two versions of an archive, one per resource added, replaced or removed.
std::vector<TJournalChange> ResourceChanges(const std::string& file, const std::string& archiveBefore,
                                            const TERFFile& before, const TERFFile& after) {
  const auto old = ResourcesByKey(before);
  const auto now = ResourcesByKey(after);
  std::vector<TJournalChange> changes;
  const auto add = [&](const TResourceKey& key, const TERFResource* was, const TERFResource* is) {
    TJournalChange change;
    change.File = file;
    change.ResRef = std::string((was != nullptr ? was : is)->ResRef());
    change.Type = key.second;
    change.ArchiveBefore = archiveBefore;
    change.Before = was != nullptr ? common::Sha256::Of(was->data) : std::string(kAbsentState);
    change.After = is != nullptr ? common::Sha256::Of(is->data) : std::string(kAbsentState);
    changes.push_back(std::move(change));
  };
  for (const auto& [key, resource] : now) {
    auto it = old.find(key);
    if (it == old.end())
      add(key, nullptr, resource);
    else if (it->second->data != resource->data)
      add(key, it->second, resource);
  }
  for (const auto& [key, resource] : old) {
    if (now.find(key) == now.end()) add(key, resource, nullptr);
  }
  return changes;
}

std::string StateOfFile(const fs::path& path) {
  if (!common::FileExists(path)) return std::string(kAbsentState);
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

// True when `path` is `folder` or lies inside it, by name; the separator after the folder's name is
// part of the test, so that "game2" is not taken to be inside "game".
bool LexicallyBelow(const fs::path& path, const fs::path& folder) {
  std::string p = path.lexically_normal().string();
  std::string f = folder.lexically_normal().string();
  if (!p.empty() && p.back() != '/') p += '/';
  if (!f.empty() && f.back() != '/') f += '/';
  return p.size() >= f.size() && p.compare(0, f.size(), f) == 0;
}

} // namespace

fs::path StateFolder(const fs::path& gameFolder) { return gameFolder / kStateFolderName; }
fs::path JournalFolder(const TJournalPlace& place) { return StateFolder(place.GameFolder) / place.ModKey; }
fs::path JournalFile(const TJournalPlace& place) { return JournalFolder(place) / "journal.txt"; }
fs::path JournalCopy(const TJournalPlace& place, std::string_view state) {
  return JournalFolder(place) / "copies" / std::string(state);
}
fs::path OldJournalFile(const fs::path& programFolder) { return programFolder / kOldJournalFolderName / "journal.txt"; }

std::string ModRecordKey(const common::IniFile& instructions, std::string_view option, std::string_view instructionFile,
                         const fs::path& dataFolder) {
  // Many mods leave the caption at its default: two of them with "changes.ini" would share a record,
  // and a reinstall of one would take the other out. Their folders tell them apart.
  std::string name = instructions.ReadString(kSettingsSection, kWindowCaptionSetting);
  if (name.empty()) {
    std::string folder = common::AbsolutePath(dataFolder).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    name = common::FolderName(fs::path(folder).parent_path().string());
  }
  return common::Sha256::Of(name + '\n' + std::string(option) + '\n' + common::ToLowerAscii(instructionFile))
      .substr(0, 32);
}

namespace {

constexpr std::string_view kStateIdFile = "id";

// `path` is inside `root` (also through links), or raises the refusal every command gives.
void RequireInside(const fs::path& path, const fs::path& root, const std::string& rootName) {
  if (!common::IsBelow(path, root)) {
    throw EJournalError(common::UnsafePathMessage(path, rootName), EJournalError::kErrUnsafe);
  }
}

// The identity the state folder of `gameFolder` holds; empty when it has none.
std::string StateIdentity(const fs::path& gameFolder) {
  const fs::path file = StateFolder(gameFolder) / kStateIdFile;
  RequireInside(file, gameFolder, "game");
  if (!common::FileExists(file)) return {};
  return std::string(common::Trim(common::ReadWholeFile(file)));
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

} // namespace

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

void RequireRecordInside(const TJournalPlace& place) {
  const fs::path record = JournalFolder(place);
  for (const fs::path& path : {StateFolder(place.GameFolder), record, record / "copies", record / "journal.txt"}) {
    RequireInside(path, place.GameFolder, "game");
  }
}

std::string EnsureStateFolder(const fs::path& gameFolder) {
  // Never through a state folder that leads out of the game folder.
  RequireInside(StateFolder(gameFolder), gameFolder, "game");
  // What a run killed while it wrote the identity left; every caller holds the game folder.
  common::AtomicFile::RemoveStaleTemporaries(StateFolder(gameFolder));
  std::string id = StateIdentity(gameFolder);
  if (!id.empty()) return id;
  common::CreateFolderPath(StateFolder(gameFolder));
  id = RandomIdentity();
  common::AtomicFile::WriteWholeFile(StateFolder(gameFolder) / kStateIdFile, id + '\n');
  return id;
}

// ---------------------------------------------------------------------------------------------------------
// Reading and writing the journal text

TInstallJournal TInstallJournal::Load(const TJournalPlace& place) {
  RequireRecordInside(place);
  const fs::path file = JournalFile(place);
  if (!common::FileExists(file)) return {};
  TInstallJournal journal = LoadFile(file);
  // A run killed before its first record left an empty journal: nothing to act on, nothing to check.
  if (journal.runs_.empty()) return {};
  // Only a journal written in this game folder speaks for it: a path or identity read from elsewhere
  // would let a file of anyone's choosing say what to delete and overwrite.
  const std::string id = StateIdentity(place.GameFolder);
  if (id.empty() || journal.stateId_ != id) {
    throw EJournalError("The install journal " + file.string() + " was not written in the game folder " +
                            place.GameFolder.string() + ": it is not acted on.",
                        EJournalError::kErrForeign);
  }
  return journal;
}

TInstallJournal TInstallJournal::LoadFile(const fs::path& file) {
  TInstallJournal journal;
  if (!common::FileExists(file)) return journal;
  const std::string text = common::ReadWholeFile(file);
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

// ---------------------------------------------------------------------------------------------------------
// Recording

TJournalRecorder::TJournalRecorder(fs::path programFolder) : programFolder_(std::move(programFolder)) {}

TJournalRecorder::~TJournalRecorder() {
  SyncReplacedFolders();
  if (fd_ >= 0) ::close(fd_);
}

void TJournalRecorder::StartRun(const fs::path& gameFolder) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ >= 0) return;
  }
  const TJournalPlace place{gameFolder.lexically_normal(), modKey_};
  RequireRecordInside(place);
  // Before the lock: the observer sees the creations, and leaves the journal's own folders out.
  const std::string stateId = EnsureStateFolder(place.GameFolder);
  common::CreateFolderPath(JournalFolder(place) / "copies");
  std::lock_guard<std::mutex> guard(mutex_);
  place_ = place;
  const fs::path file = JournalFile(place_);
  common::MirrorBeforeWrite(file);
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    throw EJournalError("Cannot write the install journal " + file.string() + ": " + std::strerror(errno),
                        EJournalError::kErrWrite);
  }
  gameFolder_ = place_.GameFolder;
  std::string lines;
  if (::lseek(fd_, 0, SEEK_END) == 0) lines = std::string(kHeader) + '\n' + Record({kStateTag, stateId});
  Append(lines + RunRecord(gameFolder_));
  SyncRecords();
}

void TJournalRecorder::EndRun() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (fd_ < 0) return;
  earlyHashes_.clear(); // waits for hashes of replacements that never came
  SyncReplacedFolders();
  Append(Record({kEndTag}));
  SyncRecords();
  ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> TJournalRecorder::Recorded(const fs::path& path) const {
  // A mod unpacked into the game folder has its program folder there: its files are the game's, but its
  // backups stay what they are, the player's files kept for the remover.
  if (fd_ < 0 || !LexicallyBelow(path, gameFolder_) || LexicallyBelow(path, programFolder_ / "backup") ||
      IsOwnRecord(path)) {
    return std::nullopt;
  }
  return path.lexically_normal().lexically_relative(gameFolder_).generic_string();
}

// The unaltered content is kept under its hash, so a content kept once is never written twice. The file
// about to be replaced is linked rather than copied where it can be: the rename that replaces it leaves
// its old content untouched, named only by the copy.
void TJournalRecorder::AfterReplace(const fs::path& target) {
  // The journal's own copies must be durable before the record that names them; they never wait.
  if (!IsOwnRecord(target)) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ >= 0) {
      unsyncedFolders_.insert(target.parent_path());
      return;
    }
  }
  common::SyncFolder(target.parent_path());
}

void TJournalRecorder::SyncReplacedFolders() {
  for (const fs::path& folder : unsyncedFolders_) common::SyncFolder(folder);
  unsyncedFolders_.clear();
}

void TJournalRecorder::KeepCopy(const fs::path& target, const std::string& state) {
  const fs::path copy = JournalCopy(place_, state);
  if (common::FileExists(copy)) return;
  if (common::LinkSoleName(target, copy)) {
    copiesUnsynced_ = true;
  } else {
    common::CopyFileContents(target, copy);
  }
}

void TJournalRecorder::Append(const std::string& lines) {
  std::string_view rest = lines;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      throw EJournalError(
          "Cannot write the install journal " + JournalFile(place_).string() + ": " + std::strerror(errno),
          EJournalError::kErrWrite);
    }
    rest.remove_prefix(static_cast<size_t>(written));
  }
  recordsUnsynced_ = true;
}

void TJournalRecorder::SyncRecords() {
  if (copiesUnsynced_) common::SyncFolder(JournalFolder(place_) / "copies");
  copiesUnsynced_ = false;
  if (!recordsUnsynced_) return;
  if (::fdatasync(fd_) != 0) {
    throw EJournalError(
        "Cannot write the install journal " + JournalFile(place_).string() + ": " + std::strerror(errno),
        EJournalError::kErrWrite);
  }
  recordsUnsynced_ = false;
}

void TJournalRecorder::BeforeRename(const fs::path& target) {
  if (IsOwnRecord(target)) return; // a copy, made while the lock is held
  std::lock_guard<std::mutex> guard(mutex_);
  if (fd_ >= 0) SyncRecords();
}

void TJournalRecorder::BeforeReplace(const fs::path& target, const fs::path& temporary,
                                     const std::string& newContentSha256) {
  if (IsOwnRecord(target)) return; // the journal's own copies
  std::lock_guard<std::mutex> guard(mutex_);
  const std::optional<std::string> file = Recorded(target);
  if (!file) return;
  TJournalChange change;
  change.File = *file;
  // Not taken while writing when the run's record began only after the writer started.
  change.After = newContentSha256.empty() ? common::Sha256::OfFile(temporary) : newContentSha256;
  std::vector<TJournalChange> resources;
  if (common::FileExists(target)) {
    if (RecordExpected(target, change, resources)) {
      // Its writer held both versions: nothing needs to be read back.
    } else if (BeginsAsArchive(target) && BeginsAsArchive(temporary)) {
      auto before = std::make_shared<const std::string>(common::ReadWholeFile(target));
      change.Before = common::Sha256::Of(*before);
      if (std::optional<TERFFile> old = ArchiveOf(std::move(before))) {
        if (std::optional<TERFFile> now =
                ArchiveOf(std::make_shared<const std::string>(common::ReadWholeFile(temporary)))) {
          change.ByResource = true;
          resources = ResourceChanges(*file, change.Before, *old, *now);
        }
      }
    } else {
      change.Before = HashOfOldContent(target);
    }
    KeepCopy(target, change.Before);
  } else {
    change.Before = kAbsentState;
  }
  std::string lines = FileRecord(change);
  for (const TJournalChange& resource : resources) lines += ResourceRecord(resource);
  Append(lines);
}

bool TJournalRecorder::WillReplace(const fs::path& target) {
  if (IsOwnRecord(target)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  if (!Recorded(target)) return false;
  if (expected_.count(target.lexically_normal().string()) == 0) StartEarlyHash(target);
  return true;
}

void TJournalRecorder::HashAhead(const fs::path& target) {
  if (IsOwnRecord(target)) return;
  std::lock_guard<std::mutex> guard(mutex_);
  if (Recorded(target)) StartEarlyHash(target);
}

void TJournalRecorder::StartEarlyHash(const fs::path& target) {
  // Below this, hashing costs less than starting a thread.
  constexpr uint64_t kEarlyHashMinimum = uint64_t{1} << 20;
  const std::optional<common::FileStamp> stamp = common::StampOf(target);
  if (!stamp || stamp->size < kEarlyHashMinimum) return;
  const std::string key = target.lexically_normal().string();
  if (const auto started = earlyHashes_.find(key); started != earlyHashes_.end() && started->second.Stamp == *stamp) {
    return;
  }
  earlyHashes_[key] =
      TEarlyHash{*stamp, std::async(std::launch::async, [target] { return common::Sha256::OfFile(target); })};
}

std::string TJournalRecorder::HashOfOldContent(const fs::path& target) {
  const auto early = earlyHashes_.find(target.lexically_normal().string());
  if (early == earlyHashes_.end()) return common::Sha256::OfFile(target);
  TEarlyHash hash = std::move(early->second);
  earlyHashes_.erase(early);
  try {
    std::string digest = hash.Digest.get();
    // Unchanged since before the hash began: the digest is the content's.
    if (common::StampOf(target) == hash.Stamp) return digest;
  } catch (const std::exception&) {
    // Read again below, where a failure that persists is raised.
  }
  return common::Sha256::OfFile(target);
}

void TJournalRecorder::ExpectArchive(const fs::path& target, const common::FileStamp& identity,
                                     std::shared_ptr<const std::string> before, const TERFFile& after) {
  // Hashed before the lock is taken: the writers of several archives hash at the same time.
  std::string digest = common::Sha256::Of(*before);
  std::lock_guard<std::mutex> guard(mutex_);
  expected_[target.lexically_normal().string()] =
      TExpectedArchive{identity, std::move(before), &after, std::move(digest)};
}

void TJournalRecorder::ForgetArchive(const fs::path& target) {
  std::lock_guard<std::mutex> guard(mutex_);
  expected_.erase(target.lexically_normal().string());
}

bool TJournalRecorder::RecordExpected(const fs::path& target, TJournalChange& change,
                                      std::vector<TJournalChange>& resources) {
  const auto expected = expected_.find(target.lexically_normal().string());
  if (expected == expected_.end() || common::StampOf(target) != expected->second.Identity) return false;
  const std::shared_ptr<const std::string>& before = expected->second.Before;
  std::optional<TERFFile> old = ArchiveOf(before);
  if (!old) return false;
  change.Before = expected->second.BeforeSha256;
  change.ByResource = true;
  resources = ResourceChanges(change.File, change.Before, *old, *expected->second.After);
  return true;
}

void TJournalRecorder::FolderCreated(const fs::path& folder) {
  if (IsOwnRecord(folder)) return;
  std::lock_guard<std::mutex> guard(mutex_);
  if (const std::optional<std::string> relative = Recorded(folder)) {
    Append(FolderRecord(*relative));
    SyncRecords();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Undoing

namespace {

struct TCreatedFolder {
  fs::path GameFolder;
  std::string Relative;
  fs::path Path() const { return GameFolder / Relative; }
};

// Everything the runs in reach did to one file or one resource, first change to last.
struct TTrail {
  fs::path GameFolder;
  fs::path Target;
  TJournalChange First; // File, ResRef, Type, ArchiveBefore and Before of the first change
  std::string LastAfter;
  std::string LastBefore;
  bool LastUnfinished = false;   // the last change belongs to a killed run: it may or may not have happened
  bool ByResource = true;        // a file: every change was made resource by resource
  std::vector<size_t> Resources; // a file: its resources' trails
};

// The trails of the runs in reach, files in the order first changed.
struct TTrails {
  std::vector<TTrail> Items;
  std::map<std::string, size_t> Index; // target + resource key -> item
  std::vector<size_t> Files;
  std::vector<TCreatedFolder> Folders; // in creation order
  std::set<fs::path> UnfinishedGameFolders;

  void Add(const fs::path& gameFolder, const TJournalChange& change, bool unfinished) {
    const fs::path target = gameFolder / change.File;
    const std::string key =
        target.string() +
        (change.IsResource() ? '\n' + common::ToLowerAscii(change.ResRef) + '\n' + std::to_string(change.Type) : "");
    auto [it, added] = Index.emplace(key, Items.size());
    if (added) {
      TTrail trail;
      trail.GameFolder = gameFolder;
      trail.Target = target;
      trail.First = change;
      Items.push_back(std::move(trail));
      if (!change.IsResource()) Files.push_back(it->second);
    }
    TTrail& trail = Items[it->second];
    trail.LastAfter = change.After;
    trail.LastBefore = change.Before;
    trail.LastUnfinished = unfinished;
    if (change.IsResource()) {
      const auto file = Index.find(target.string());
      if (added && file != Index.end()) Items[file->second].Resources.push_back(it->second);
    } else if (!change.ByResource) {
      trail.ByResource = false;
    }
  }
};

// Every run's changes are taken to be in `gameFolder`, whatever folder the journal names.
TTrails TrailsOf(const std::vector<TJournalRun>& runs, size_t from, const fs::path& gameFolder) {
  TTrails trails;
  for (size_t r = from; r < runs.size(); ++r) {
    const fs::path& folder = gameFolder;
    if (!runs[r].Finished) trails.UnfinishedGameFolders.insert(folder);
    for (const std::string& created : runs[r].CreatedFolders) trails.Folders.push_back({folder, created});
    for (const TJournalChange& change : runs[r].Changes) trails.Add(folder, change, !runs[r].Finished);
  }
  return trails;
}

// True when `state` is what the mod's runs left (or, after a kill, what they may have left).
bool LeftByTheRuns(const TTrail& trail, const std::string& state) {
  return state == trail.LastAfter || (trail.LastUnfinished && state == trail.LastBefore);
}

// `root` and every folder below it, links not followed.
void AddFoldersBelow(const fs::path& root, std::set<fs::path>& folders) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(root, ec))) return;
  folders.insert(root);
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) folders.insert(it->path());
  }
}

class TUndo {
public:
  TUndo(const TJournalPlace& place, const TUndoOptions& options, TUndoReport& report)
      : place_(place), options_(options), report_(report) {}

  // Puts back every trail; returns the trails left as they are (their indices). The files the runs added
  // are deleted first, so that on a full disk the space they free is there for the restorations; a
  // restoration that still finds no space is tried again after the others, which may have freed some.
  std::vector<size_t> Run(TTrails& trails) {
    std::vector<size_t> kept;
    std::set<fs::path> folders;
    std::vector<size_t> deletions;
    std::vector<size_t> restorations;
    for (size_t index : trails.Files) {
      const TTrail& file = trails.Items[index];
      try {
        // A folder that leads out of the game folder (a link) is never gone through.
        RequireInside(file.Target.parent_path(), place_.GameFolder, "game");
      } catch (const std::exception& failure) {
        FailFile(trails, index, failure.what(), kept);
        continue;
      }
      folders.insert(file.Target.parent_path());
      (file.First.Before == kAbsentState ? deletions : restorations).push_back(index);
    }
    std::vector<TShortOfSpace> waiting;
    for (size_t index : deletions) TryUndoFile(trails, index, kept, &waiting);
    for (size_t index : restorations) TryUndoFile(trails, index, kept, &waiting);
    while (!waiting.empty()) {
      std::vector<TShortOfSpace> still;
      for (const TShortOfSpace& attempt : waiting) TryUndoFile(trails, attempt.Index, kept, &still);
      if (still.size() < waiting.size()) {
        waiting = std::move(still);
        continue;
      }
      for (const TShortOfSpace& attempt : still) FailFile(trails, attempt.Index, attempt.Reason, kept);
      break;
    }
    // A killed run may have left a temporary in a folder before it recorded anything there.
    for (const fs::path& gameFolder : trails.UnfinishedGameFolders) AddFoldersBelow(gameFolder, folders);
    for (const fs::path& folder : folders) common::AtomicFile::RemoveStaleTemporaries(folder);
    RemoveCreatedFolders(trails);
    return kept;
  }

  const std::vector<TCreatedFolder>& KeptFolders() const noexcept { return keptFolders_; }

private:
  // A restoration put off for lack of space, with the system's reason.
  struct TShortOfSpace {
    size_t Index = 0;
    std::string Reason;
  };

  // Undoes the file of `index`. A failure for lack of space goes to `waiting`, when given, with the report and
  // `kept` as they were before the attempt; any other failure is reported and the file kept.
  void TryUndoFile(TTrails& trails, size_t index, std::vector<size_t>& kept, std::vector<TShortOfSpace>* waiting) {
    const TUndoReport before = Counts();
    const size_t linesBefore = report_.Lines.size();
    const size_t keptBefore = kept.size();
    try {
      UndoFile(trails, trails.Items[index], kept, index);
    } catch (const std::exception& failure) {
      if (waiting != nullptr && dynamic_cast<const common::EShortOfSpace*>(&failure) != nullptr) {
        // Lines and counts of what the attempt did not finish are dropped: the next attempt makes them again.
        report_.Lines.resize(linesBefore);
        RestoreCounts(before);
        kept.resize(keptBefore);
        waiting->push_back({index, failure.what()});
        return;
      }
      FailFile(trails, index, failure.what(), kept);
    }
  }

  void FailFile(const TTrails& trails, size_t index, const std::string& reason, std::vector<size_t>& kept) {
    const TTrail& file = trails.Items[index];
    Fail(file.Target, HostForm(file.First.File), reason);
    kept.push_back(index);
    for (size_t resource : file.Resources) kept.push_back(resource);
  }

  // The report's counts, without its lines.
  TUndoReport Counts() const {
    TUndoReport counts;
    counts.Restored = report_.Restored;
    counts.Deleted = report_.Deleted;
    counts.Conflicts = report_.Conflicts;
    counts.Failures = report_.Failures;
    counts.Warnings = report_.Warnings;
    return counts;
  }
  void RestoreCounts(const TUndoReport& counts) {
    report_.Restored = counts.Restored;
    report_.Deleted = counts.Deleted;
    report_.Conflicts = counts.Conflicts;
    report_.Failures = counts.Failures;
    report_.Warnings = counts.Warnings;
  }

  void UndoFile(TTrails& trails, TTrail& file, std::vector<size_t>& kept, size_t index) {
    const std::string shown = HostForm(file.First.File);
    const std::string now = StateOfFile(file.Target);
    if (now == file.First.Before) return; // already as it was
    const bool ours = LeftByTheRuns(file, now);
    if (ours || (options_.Force && !file.ByResource)) {
      PutBackFile(file, shown, !ours);
      return;
    }
    if (!file.ByResource || now == kAbsentState) {
      Conflict(shown, shown);
      kept.push_back(index);
      for (size_t resource : file.Resources) kept.push_back(resource);
      return;
    }
    UndoResources(trails, file, kept, index);
  }

  void PutBackFile(const TTrail& file, const std::string& shown, bool overChanges) {
    if (file.First.Before == kAbsentState) {
      common::DeleteFileOrThrow(file.Target);
      Done(shown, "Deleted " + shown + ", which the mod had added", overChanges);
      ++report_.Deleted;
      return;
    }
    common::CreateFolderPath(file.Target.parent_path());
    common::CopyFileContents(JournalCopy(place_, file.First.Before), file.Target);
    Done(shown, "Restored " + shown + " as it was before the mod", overChanges);
    ++report_.Restored;
  }

  // The line of a file or resource put back: a warning when it overwrote changes made since the install.
  void Done(const std::string& file, const std::string& what, bool overChanges) {
    if (overChanges)
      Warn(file, what + ", although it had changed since.");
    else
      Info(file, what + ".");
  }

  // Another mod changed the archive since: each of this mod's resources is put back on its own.
  void UndoResources(TTrails& trails, TTrail& file, std::vector<size_t>& kept, size_t index) {
    TERFFile archive;
    archive.LoadFromFile(file.Target);
    bool changed = false;
    bool keptAny = false;
    for (size_t r : file.Resources) {
      const TTrail& resource = trails.Items[r];
      const std::string shown = ResourceShown(resource.First);
      const std::string now = StateOfResource(archive, resource.First.ResRef, resource.First.Type);
      if (now == resource.First.Before) continue;
      const bool ours = LeftByTheRuns(resource, now);
      if (!ours && !options_.Force) {
        Conflict(HostForm(file.First.File), shown);
        kept.push_back(r);
        keptAny = true;
        continue;
      }
      PutBackResource(archive, resource, shown, !ours);
      changed = true;
    }
    if (changed) archive.SaveToFile(file.Target);
    if (keptAny) {
      // What is left refers to the archive as it is now; it is never again put back as a whole.
      file.LastAfter = kUnknownState;
      file.LastUnfinished = false;
      kept.push_back(index);
    }
  }

  void PutBackResource(TERFFile& archive, const TTrail& resource, const std::string& shown, bool overChanges) {
    const std::string& file = resource.First.File;
    if (resource.First.Before == kAbsentState) {
      archive.Remove(resource.First.ResRef, resource.First.Type);
      Done(HostForm(file),
           "Removed " + resource.First.ResRef + "." + ResourceTypeText(resource.First.Type) + " from " +
               HostForm(file) + ", which the mod had added",
           overChanges);
      ++report_.Deleted;
      return;
    }
    const TERFFile& old = ArchiveCopy(resource.First.ArchiveBefore);
    const TERFResource* bytes = old.Find(resource.First.ResRef, resource.First.Type);
    if (bytes == nullptr || common::Sha256::Of(bytes->data) != resource.First.Before) {
      throw EJournalError("The kept copy of " + HostForm(file) + " does not hold " + shown + " as it was.",
                          EJournalError::kErrDamaged);
    }
    archive.Put(resource.First.ResRef, resource.First.Type, std::string(bytes->data.View()));
    Done(HostForm(file), "Restored " + shown + " as it was before the mod", overChanges);
    ++report_.Restored;
  }

  const TERFFile& ArchiveCopy(const std::string& state) {
    auto it = copies_.find(state);
    if (it != copies_.end()) return it->second;
    TERFFile archive;
    archive.LoadFromFile(JournalCopy(place_, state));
    return copies_.emplace(state, std::move(archive)).first->second;
  }

  // Deepest first; a folder that still holds something (a file of the player's, another mod's) stays.
  void RemoveCreatedFolders(const TTrails& trails) {
    for (auto it = trails.Folders.rbegin(); it != trails.Folders.rend(); ++it) {
      std::error_code ec;
      const fs::path folder = it->Path();
      if (!common::FolderExists(folder) || fs::is_symlink(fs::symlink_status(folder, ec)) ||
          !common::IsBelow(folder, place_.GameFolder)) {
        continue;
      }
      common::AtomicFile::RemoveStaleTemporaries(folder);
      if (fs::is_empty(folder, ec) && common::RemoveEntryIfPresent(folder)) {
        Info(HostForm(it->Relative), "Removed the folder " + HostForm(it->Relative) + ", which the mod had created.");
      } else {
        keptFolders_.push_back(*it);
      }
    }
  }

  void Info(const std::string& file, std::string text) {
    report_.Lines.push_back({TUndoLevel::Info, std::move(text), file});
  }
  void Warn(const std::string& file, std::string text) {
    ++report_.Warnings;
    report_.Lines.push_back({TUndoLevel::Warning, std::move(text), file});
  }
  void Conflict(const std::string& file, const std::string& shown) {
    ++report_.Conflicts;
    report_.Lines.push_back(
        {TUndoLevel::Error, "Left " + shown + " as it is: it has changed since the mod was installed.", file});
  }
  void Fail(const fs::path&, const std::string& file, const std::string& reason) {
    ++report_.Failures;
    report_.Lines.push_back({TUndoLevel::Error, "Could not restore " + file + ": " + reason, file});
  }

  const TJournalPlace& place_;
  const TUndoOptions& options_;
  TUndoReport& report_;
  std::map<std::string, TERFFile> copies_;
  std::vector<TCreatedFolder> keptFolders_;
};

// The runs that hold what an undo left as it is, one per game folder, as the journal keeps them.
std::vector<TJournalRun> KeptRuns(const TTrails& trails, std::vector<size_t> kept,
                                  const std::vector<TCreatedFolder>& keptFolders) {
  std::vector<TJournalRun> runs;
  const auto runFor = [&runs](const fs::path& gameFolder) -> TJournalRun& {
    for (TJournalRun& run : runs) {
      if (run.GameFolder == gameFolder) return run;
    }
    return runs.emplace_back(
        TJournalRun{.GameFolder = gameFolder, .CreatedFolders = {}, .Changes = {}, .Finished = true});
  };
  for (auto it = keptFolders.rbegin(); it != keptFolders.rend(); ++it)
    runFor(it->GameFolder).CreatedFolders.push_back(it->Relative);
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  for (size_t index : kept) {
    const TTrail& trail = trails.Items[index];
    TJournalChange change = trail.First;
    change.After = trail.LastAfter;
    if (!change.IsResource()) change.ByResource = trail.ByResource;
    runFor(trail.GameFolder).Changes.push_back(std::move(change));
  }
  return runs;
}

// Deletes the kept copies that no change of `runs` refers to any more.
void RemoveUnusedCopies(const TJournalPlace& place, const std::vector<TJournalRun>& runs) {
  std::set<std::string> used;
  for (const TJournalRun& run : runs) {
    for (const TJournalChange& change : run.Changes) {
      used.insert(change.Before);
      used.insert(change.ArchiveBefore);
    }
  }
  std::error_code ec;
  const fs::path copies = JournalFolder(place) / "copies";
  if (!common::FolderExists(copies)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(copies, ec)) {
    if (used.count(entry.path().filename().string()) == 0) common::RemoveEntryIfPresent(entry.path());
  }
}

void SaveJournal(const TJournalPlace& place, const std::vector<TJournalRun>& runs, const std::string& stateId) {
  const fs::path file = JournalFile(place);
  if (runs.empty()) {
    common::RemoveEntryIfPresent(file);
  } else {
    common::AtomicFile::WriteWholeFile(file, TInstallJournal::Text(runs, stateId));
  }
  RemoveUnusedCopies(place, runs);
  // A mod with nothing left recorded leaves no folder behind; the state folder keeps its identity.
  if (runs.empty()) {
    common::RemoveEntryIfPresent(JournalFolder(place) / "copies");
    common::RemoveEntryIfPresent(JournalFolder(place));
  }
}

} // namespace

TUndoReport UndoJournal(const TJournalPlace& place, const TUndoOptions& options) {
  TUndoReport report;
  // Load refuses a record whose folders lead out of the game folder, before anything is removed there.
  const TInstallJournal journal = TInstallJournal::Load(place);
  // What a kill left while the journal was rewritten or a copy was kept.
  common::AtomicFile::RemoveStaleTemporaries(JournalFolder(place));
  common::AtomicFile::RemoveStaleTemporaries(JournalFolder(place) / "copies");
  const std::vector<TJournalRun>& runs = journal.Runs();
  const bool unfinishedOnly = options.Scope == TUndoScope::UnfinishedRun;
  if (runs.empty() || (unfinishedOnly && !journal.HasUnfinishedRun())) {
    report.NothingRecorded = true;
    return report;
  }
  const size_t from = unfinishedOnly ? runs.size() - 1 : 0;
  TTrails trails = TrailsOf(runs, from, place.GameFolder);
  TUndo undo(place, options, report);
  const std::vector<size_t> kept = undo.Run(trails);

  std::vector<TJournalRun> remaining(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(from));
  for (TJournalRun& run : KeptRuns(trails, kept, undo.KeptFolders())) remaining.push_back(std::move(run));
  SaveJournal(place, remaining, journal.StateId());
  return report;
}

void ClaimJournalFolders(common::FolderLocks& locks, const fs::path& programFolder, const fs::path& gameFolder) {
  for (const fs::path& folder : {programFolder, gameFolder}) {
    if (!locks.Acquire(folder)) throw EFolderInUse(common::WithTrailingSeparator(folder.string()));
  }
}

std::vector<TJournalStatusLine> JournalStatus(const TJournalPlace& place) {
  const TInstallJournal journal = TInstallJournal::Load(place);
  const TTrails trails = TrailsOf(journal.Runs(), 0, place.GameFolder);
  const auto stateOf = [](const TTrail& trail, const std::string& now) {
    if (LeftByTheRuns(trail, now)) return TJournalFileState::AsInstalled;
    if (now == trail.First.Before) return TJournalFileState::AsBefore;
    return TJournalFileState::ChangedSince;
  };
  std::vector<TJournalStatusLine> lines;
  for (size_t index : trails.Files) {
    const TTrail& file = trails.Items[index];
    RequireInside(file.Target.parent_path(), place.GameFolder, "game");
    const std::string now = StateOfFile(file.Target);
    const TJournalFileState state = stateOf(file, now);
    if (!file.ByResource || state != TJournalFileState::ChangedSince || now == kAbsentState) {
      lines.push_back({HostForm(file.First.File), state});
      continue;
    }
    TERFFile archive;
    archive.LoadFromFile(file.Target);
    for (size_t r : file.Resources) {
      const TTrail& resource = trails.Items[r];
      lines.push_back({ResourceShown(resource.First),
                       stateOf(resource, StateOfResource(archive, resource.First.ResRef, resource.First.Type))});
    }
  }
  return lines;
}

std::optional<TOldJournalNote> AdoptOldJournal(const fs::path& programFolder, const TJournalPlace& place) {
  const fs::path old = OldJournalFile(programFolder);
  const fs::path oldFolder = old.parent_path();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(oldFolder, ec))) return std::nullopt;
  const std::string prefix = "Ignoring the install journal in " + oldFolder.string() + ": ";
  const auto ignoring = [&prefix](const std::string& why) { return TOldJournalNote{prefix + why, true}; };
  if (!common::IsBelow(oldFolder / "copies", programFolder) || !common::IsBelow(old, programFolder)) {
    return ignoring(common::UnsafePathMessage(oldFolder, "program") + ".");
  }
  if (!common::FileExists(old)) return std::nullopt;
  TInstallJournal journal;
  try {
    journal = TInstallJournal::LoadFile(old);
  } catch (const EJournalError& damage) {
    return ignoring(damage.what());
  }
  const fs::path game = fs::path(common::WithTrailingSeparator(place.GameFolder.lexically_normal().string()));
  for (const TJournalRun& run : journal.Runs()) {
    if (fs::path(common::WithTrailingSeparator(run.GameFolder.lexically_normal().string())) != game) {
      return ignoring("it records an install into " + run.GameFolder.string() + ", not into " + game.string() +
                      ": a mod's folder never says what an uninstall puts back.");
    }
  }
  if (common::FileExists(JournalFile(place))) {
    return ignoring("the game folder already holds this mod's install journal.");
  }
  // Copies first, then the journal that names them, then the old journal goes: taken over once.
  RequireRecordInside(place);
  const std::string stateId = EnsureStateFolder(place.GameFolder);
  common::CreateFolderPath(JournalFolder(place) / "copies");
  std::set<std::string> states;
  for (const TJournalRun& run : journal.Runs()) {
    for (const TJournalChange& change : run.Changes) {
      for (const std::string& state : {change.Before, change.ArchiveBefore}) {
        if (IsState(state) && state != kAbsentState && state != kUnknownState) states.insert(state);
      }
    }
  }
  for (const std::string& state : states) {
    const fs::path copy = oldFolder / "copies" / state;
    if (common::FileExists(copy) && !common::FileExists(JournalCopy(place, state))) {
      common::CopyFileContents(copy, JournalCopy(place, state));
    }
  }
  common::AtomicFile::WriteWholeFile(JournalFile(place), TInstallJournal::Text(journal.Runs(), stateId));
  common::RemoveEntryIfPresent(old);
  for (const std::string& state : states) common::RemoveEntryIfPresent(oldFolder / "copies" / state);
  common::RemoveEntryIfPresent(oldFolder / "copies");
  common::RemoveEntryIfPresent(oldFolder);
  return TOldJournalNote{"Took over the install journal " + old.string() + " into " + JournalFile(place).string() + ".",
                         false};
}

} // namespace kestrun
