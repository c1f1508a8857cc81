#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/instructions/InstructionForm.h"
#include "patcher/engine/ListWorkers.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

// ".\" names the game folder itself; "./" is the same folder written with the other separator
// that instruction files accept.
bool NamesGameFolder(const std::string& destination) { return destination == ".\\" || destination == "./"; }

// The existing folder below the game folder that `destination` names (any letter case), or nothing
// when it is empty, absolute, steps up, does not exist, or leads out of the game folder through a
// link. Every file of the list is written there, so nothing in the instruction file can make the
// install write elsewhere.
std::optional<fs::path> InstallFolder(common::TFileSystem& files, const fs::path& gameFolder,
                                      const std::string& destination) {
  std::optional<fs::path> folder = files.ResolveInside(gameFolder, destination);
  if (!folder || IsInStateFolder(*folder) || !files.FolderExists(*folder)) return std::nullopt;
  return folder;
}

// Sets the run log's step before each line for as long as it lives.
class TStepBeforeEachLine {
public:
  TStepBeforeEachLine(TRunLog& log, std::function<void()> step) : log_(log) { log_.SetBeforeEachLine(std::move(step)); }
  ~TStepBeforeEachLine() { log_.SetBeforeEachLine(nullptr); }
  TStepBeforeEachLine(const TStepBeforeEachLine&) = delete;
  TStepBeforeEachLine& operator=(const TStepBeforeEachLine&) = delete;

private:
  TRunLog& log_;
};

// The lower-case name of the file that the instruction-file path `path` ends in.
std::string LastPartOf(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  return common::ToLowerAscii(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// The lower-case names of the files the lists after the install list change: loose files by name, archives by
// destination. The install list hands its copies of them to the store, which writes each once, changed.
std::set<std::string> NamesChangedLater(const TInstructions& parsed) {
  std::set<std::string> names;
  auto addPlacement = [&names](const TFilePlacement& placement) {
    names.insert(LastPartOf(placement.FileName));
    if (NamesArchive(placement.Destination)) names.insert(LastPartOf(placement.Destination));
  };
  for (const TTableTarget& table : parsed.Tables) names.insert(LastPartOf(table.File));
  for (const THackTarget& hack : parsed.HackFiles) names.insert(LastPartOf(hack.File));
  for (const TGffFileTarget& file : parsed.GffFiles) addPlacement(file.Placement);
  for (const TSoundSetTarget& soundSet : parsed.SoundSets) addPlacement(soundSet.Placement);
  for (const TScriptEntry& script : parsed.Scripts) {
    if (NamesArchive(script.Destination)) names.insert(LastPartOf(script.Destination));
  }
  return names;
}

bool IsLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

} // namespace

void TInstallListWorker::Run() {
  const std::vector<TInstallFolder>& lists = parsed_.InstallFolders;
  if (lists.empty() || !parsed_.Settings.InstallerMode) return;
  // The copies waiting to be committed are logged before any other line, in the order of the list.
  const TStepBeforeEachLine commitFirst(context_.Log(), [this] {
    if (!newFileCopies_.empty()) CommitNewFileCopies();
  });
  const fs::path gameFolder = fileHandler_.GetGameFolder();
  WriteLog("Installing unmodified files...", llInstall);
  std::vector<std::string> archives;
  for (const TInstallFolder& list : lists) archives.push_back(NamesArchive(list.Destination) ? list.Destination : "");
  resources_.PlanEntries(archives);

  // Every entry, also one skipped, ends with EntryDone: the archives no later entry needs are written.
  for (size_t index = 0; index < lists.size(); resources_.EntryDone(index++)) {
    const TInstallFolder& list = lists[index];
    const std::string& destination = list.Destination;
    if (NamesArchive(destination)) {
      InstallIntoArchive(list);
      continue;
    }
    const std::string shownAs = NamesGameFolder(destination) ? "Game" : destination;
    const std::optional<fs::path> folder = InstallFolder(fileHandler_.Files(), gameFolder, destination);
    if (!folder) {
      WriteLog("Invalid install location \"" + shownAs + "\" encountered! Skipping...", llError);
      continue;
    }
    if (list.Files.empty()) {
      WriteLog("No install instructions (" + list.Key + ") found for folder " + shownAs + ".", llWarning);
      continue;
    }
    fileHandler_.RemoveStaleTemporaries(folder->string());

    try {
      InstallFilesOfList(list, *folder, shownAs);
    } catch (...) {
      newFileCopies_.clear(); // neither in place nor logged: the run ends with the failure
      throw;
    }
    CommitNewFileCopies();
  }
  resources_.WriteHeldArchives();
}

void TInstallListWorker::InstallFilesOfList(const TInstallFolder& list, const fs::path& folder,
                                            const std::string& shownAs) {
  // Enough to share a sync among many small files, few enough to keep their files open.
  constexpr size_t kNewFilesCopiedTogether = 32;
  // Only where the install list runs before the others (the extended form).
  std::set<std::string> changedLater;
  if (extendedForm_) changedLater = NamesChangedLater(parsed_);
  for (const TInstallFile& entry : list.Files) {
    const std::string& file = entry.File;
    if (!CheckListFileName(file)) continue;
    const std::optional<fs::path> source = fileHandler_.ModFilePath(file);
    if (!source) continue;
    if (!fileHandler_.Files().FileExists(*source)) {
      WriteLog("Unable to copy file \"" + file + "\", file does not exist!", llWarning);
      continue;
    }
    // A name still waiting to be copied is put in place first: the lookup below must find it.
    if (std::any_of(newFileCopies_.begin(), newFileCopies_.end(), [&file](const TNewFileCopy& copy) {
          return common::EqualsIgnoreCase(copy.Target.filename().string(), file);
        })) {
      CommitNewFileCopies();
    }
    const fs::path target =
        resources_.HeldCopyIn(folder, file).value_or(fileHandler_.Files().ResolveChild(folder, file));
    // An archive this list changed is written before the file itself may be replaced.
    resources_.Release(target);
    const bool handOver = changedLater.count(common::ToLowerAscii(file)) > 0;
    const auto holdCopy = [&] {
      resources_.HoldCopy(target, fileHandler_.Files().ReadWholeFile(*source));
      fileHandler_.NoteFreshCopy(target);
    };
    if (!resources_.HoldsCopy(target) && !fileHandler_.Files().FileExists(target)) {
      if (handOver) {
        CommitNewFileCopies(); // their lines come first
        holdCopy();
        WriteLog("Copying file " + file + " to the " + shownAs + " folder...", llInstall);
        continue;
      }
      newFileCopies_.push_back({fileHandler_.WriteModFileCopy(*source, target), target,
                                "Copying file " + file + " to the " + shownAs + " folder..."});
      if (newFileCopies_.size() == kNewFilesCopiedTogether) CommitNewFileCopies();
      continue;
    }
    CommitNewFileCopies();
    if (!entry.Replace) {
      WriteLog("A file named " + file + " already exists in the " + shownAs + " folder. Skipping file...", llWarning);
      continue;
    }
    if (common::EndsWithIgnoreCase(file, "exe")) {
      WriteLog("Skipping file " + file + ", this Installer will not overwrite EXE files!", llWarning);
      continue;
    }
    if (common::EndsWithIgnoreCase(file, "tlk")) {
      WriteLog("Skipping file " + file + ", this Installer will not overwrite dialog.tlk directly.", llWarning);
      continue;
    }
    // Like every backup, the first one of a name is kept: it is the player's original.
    fileHandler_.BackUp(target);
    // Replaced in one atomic step rather than deleted and copied, so the game never lacks the
    // file. Like a fresh copy it is writable; a link in its place is replaced, never followed.
    if (!IsLink(target)) fileHandler_.Files().ClearReadOnly(target);
    if (handOver) {
      holdCopy();
    } else {
      fileHandler_.InstallModFile(*source, target);
    }
    WriteLog("Replacing file " + file + " in the " + shownAs + " folder...", llInstall);
  }
}

void TInstallListWorker::CommitNewFileCopies() {
  std::vector<TNewFileCopy> copies = std::exchange(newFileCopies_, {});
  for (TNewFileCopy& copy : copies) copy.File->PrepareCommit();
  for (TNewFileCopy& copy : copies) {
    copy.File->FinishCommit(common::TFolderSync::Now);
    fileHandler_.NoteFreshCopy(copy.Target);
    WriteLog(copy.Line, llInstall);
  }
}

void TInstallListWorker::InstallIntoArchive(const TInstallFolder& list) {
  const std::string& destination = list.Destination;
  if (list.Files.empty()) {
    WriteLog("No install instructions (" + list.Key + ") found for archive " + destination + ".", llWarning);
    return;
  }
  const std::optional<fs::path> archive = placement_.LocateArchive(destination);
  if (!archive) return;

  for (const TInstallFile& entry : list.Files) {
    const std::string& file = entry.File;
    if (!CheckListFileName(file)) continue;
    const std::optional<TResourceName> name = placement_.ArchiveResourceName(file, *archive, destination);
    if (!name) continue;
    const std::optional<fs::path> source = fileHandler_.ModFilePath(file);
    if (!source) continue;
    if (!fileHandler_.Files().FileExists(*source)) {
      WriteLog("Unable to copy file \"" + file + "\", file does not exist!", llWarning);
      continue;
    }
    const TResourceLocation where{*archive, name, destination};
    const bool exists = resources_.Archive(*archive).Find(name->resRef, name->type) != nullptr;
    if (exists && !entry.Replace) {
      WriteLog("A file named " + file + " already exists in the " + destination + " archive. Skipping file...",
               llWarning);
      continue;
    }
    placement_.BackUpBeforeChange(where);
    resources_.Write(where, fileHandler_.Files().ReadWholeFile(*source));
    WriteLog((exists ? "Replacing file " + file + " in the " : "Copying file " + file + " into the ") + destination +
                 " archive...",
             llInstall);
  }
}

} // namespace kestrun
