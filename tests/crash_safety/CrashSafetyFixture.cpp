#include "tests/crash_safety/CrashSafetyTest.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/IniFile.h"
#include "common/Text.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "patcher/formats/UERFFile.h"
#include "patcher/formats/UGFFHandler.h"
#include "patcher/formats/UTLKFile.h"
#include "patcher/twoda/U2DAEdit.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace crashtest {

using testsupport::ChildEnd;

namespace {

std::vector<std::string> RecoverArguments(const fs::path& root) {
  return {
      "install", "--recover", "--program-folder", (root / "prog").string(), "--game-folder", (root / "game").string()};
}

// Every regular file below `root`, by path relative to it.
std::vector<fs::path> FilesBelow(const fs::path& root) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root));
  }
  return files;
}

// True for a file of a game folder's install record, which is checked by what recovery makes of it.
bool InInstallRecord(const fs::path& file) {
  return std::any_of(file.begin(), file.end(), [](const fs::path& part) { return part == kestrun::kStateFolderName; });
}

// The mod's record in the game folder of `root`.
kestrun::TJournalPlace RecordOf(const fs::path& root) {
  return {root / "game",
          kestrun::ModRecordKey(kestrun::ReadSettings(common::IniFile::Load(root / "prog/kestrundata/changes.ini")), "",
                                "changes.ini", root / "prog/kestrundata")};
}

// True when `files` holds `key` with exactly `bytes`.
template <typename Key>
bool Holds(const std::map<Key, std::string>& files, const Key& key, const std::string& bytes) {
  auto it = files.find(key);
  return it != files.end() && it->second == bytes;
}

bool IsTemporary(const fs::path& file) { return common::AtomicFile::IsTemporaryName(file.filename().string()); }

// A run's lock file in a folder it works in; a killed run leaves it behind, holding nobody's lock.
bool IsRunLock(const fs::path& file) { return file.filename() == kestrun::kRunLockFileName; }

std::string ExtensionOf(const fs::path& file) { return file.extension().string(); }

bool IsFormatFile(const fs::path& file) {
  const std::string extension = ExtensionOf(file);
  return extension == ".tlk" || extension == ".2da" || extension == ".utc" || extension == ".mod";
}

// Why the file is not a complete file of its format, or nothing.
std::optional<std::string> FormatProblem(const fs::path& path) {
  try {
    const std::string extension = ExtensionOf(path);
    if (extension == ".tlk") {
      kestrun::TTLKFileHandler table(path);
    } else if (extension == ".2da") {
      kestrun::T2DAHandler table;
      table.LoadFromFile(path);
    } else if (extension == ".utc") {
      kestrun::TGFFFileHandler gff;
      gff.LoadFromFile(path);
    } else if (extension == ".mod") {
      kestrun::TERFFile archive;
      archive.LoadFromFile(path);
      for (const kestrun::TERFResource& resource : archive.Resources()) {
        if (resource.type != 2027) continue;
        kestrun::TGFFFileHandler gff;
        gff.LoadFromBytes(resource.data);
      }
    } else {
      return "no handler for " + extension;
    }
  } catch (const std::exception& failure) {
    return std::string(failure.what());
  }
  return std::nullopt;
}

} // namespace

std::vector<std::string> InstallArguments(const fs::path& root) {
  return {"install",
          "--program-folder",
          (root / "prog").string(),
          "--game-folder",
          (root / "game").string(),
          "--color",
          "never",
          "--yes"};
}

// The first file that differs between two trees, with how, or nothing when they hold the same files.
std::optional<std::string> FirstDifference(const std::map<fs::path, std::string>& expected,
                                           const std::map<fs::path, std::string>& found) {
  for (const auto& [file, bytes] : expected) {
    auto it = found.find(file);
    if (it == found.end()) return file.string() + " is missing";
    if (it->second != bytes) return file.string() + " differs";
  }
  for (const auto& [file, bytes] : found) {
    if (expected.count(file) == 0) return file.string() + " is left over";
  }
  return std::nullopt;
}

// Every regular file below `root` with its bytes, the install record left out.
std::map<fs::path, std::string> FilesWithBytes(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const fs::path& file : FilesBelow(root)) {
    if (!InInstallRecord(file)) files[file] = common::ReadWholeFile(root / file);
  }
  return files;
}

testsupport::ChildOptions OutputTo(const fs::path& file) {
  testsupport::ChildOptions options;
  options.outputFile = file;
  return options;
}

// A kill ends the process, not the machine: what it wrote stays in the page cache, and syncing to disk
// would only cost time. The folders live in memory when the system offers a memory file system.
fs::path FastTemporaryFolder() {
  const fs::path memory = "/dev/shm";
  return ::access(memory.c_str(), W_OK | X_OK) == 0 ? memory : fs::temp_directory_path();
}

// The number of kills: the environment variable `name` when it holds a positive number, else `fallback`.
int KillCount(const char* name, int fallback) {
  const char* configured = std::getenv(name);
  return configured != nullptr && std::atoi(configured) > 0 ? std::atoi(configured) : fallback;
}

Recovery RecoverAfterKill(const fs::path& work, const fs::path& output, const std::map<fs::path, std::string>& before,
                          const std::map<fs::path, std::string>& installed) {
  Recovery recovery;
  recovery.runHadFinished = kestrun::TInstallJournal::Load(RecordOf(work)).RecordsInstall();
  const ChildEnd end = testsupport::RunChild(KESTRUN_CLI_PATH, RecoverArguments(work), OutputTo(output));
  if (!end.exited || end.status != 0) {
    recovery.problem = "the recovery ended with " + std::to_string(end.status) + ":\n" + common::ReadWholeFile(output);
    return recovery;
  }
  if (const auto difference =
          FirstDifference(recovery.runHadFinished ? installed : before, FilesWithBytes(work / "game"))) {
    recovery.problem = "after the recovery the game is not as " +
                       std::string(recovery.runHadFinished ? "installed" : "before the run") + ": " + *difference;
  }
  return recovery;
}

// The install after recovery: a reinstall when the killed run had made every change.
std::vector<std::string> NextInstallArguments(const fs::path& work, const Recovery& recovery) {
  std::vector<std::string> arguments = InstallArguments(work);
  if (recovery.runHadFinished) arguments.push_back("--reinstall");
  return arguments;
}

// Runs `work(worker, item)` for items 0, 1, 2, ... on one worker per processor (at most four), each worker
// with its own folders, until `work` answers false or `items` are done.
void InWorkers(int items, const std::function<bool(int worker, int item)>& work) {
  const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int worker = 0; worker < workers; ++worker) {
    threads.emplace_back([&, worker] {
      for (int item = next++; item < items && !stop; item = next++) {
        if (!work(worker, item)) stop = true;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

void CrashSafetyTest::ExpectReferenceComplete() const {
  for (const fs::path& file : FilesBelow(Reference())) {
    EXPECT_FALSE(IsTemporary(file) || IsRunLock(file)) << file.string();
    if (IsFormatFile(file)) {
      EXPECT_EQ(FormatProblem(Reference() / file), std::nullopt) << file.string();
    }
  }
}

void CrashSafetyTest::RememberStates() {
  before_ = FilesWithBytes(Template());
  finished_ = FilesWithBytes(Reference());
  for (const auto& [file, bytes] : before_) {
    if (file.begin()->string() == "game") playersFiles_[file.filename().string()] = bytes;
  }
}

std::vector<std::string> CrashSafetyTest::DamagedFiles(const fs::path& work) const {
  std::vector<std::string> damaged;
  const std::map<fs::path, std::string> now = FilesWithBytes(work);
  for (const auto& [file, bytes] : now) {
    if (IsTemporary(file) || IsRunLock(file)) continue;
    if (Holds(before_, file, bytes)) continue;
    if (file.parent_path() == "prog/backup") {
      if (!Holds(playersFiles_, file.filename().string(), bytes)) {
        damaged.push_back(file.string() + ": not the player's file of that name");
      }
      continue;
    }
    if (InInstallRecord(file)) continue;
    if (file == "prog/installlog.rtf") {
      if (bytes.rfind("{\\rtf1", 0) != 0 || common::Trim(bytes).back() != '}') {
        damaged.push_back(file.string() + ": cut short");
      }
      continue;
    }
    // The file as the undisturbed run leaves it is complete (each of those was loaded once).
    if (Holds(finished_, file, bytes)) continue;
    if (IsFormatFile(file)) {
      if (std::optional<std::string> problem = FormatProblem(work / file)) {
        damaged.push_back(file.string() + ": " + *problem);
      }
      continue;
    }
    // A script or plain file may also be the mod's copy, placed before it is patched.
    if (!Holds(before_, fs::path("prog/kestrundata") / file.filename(), bytes)) {
      damaged.push_back(file.string() + ": neither old nor new bytes");
    }
  }
  // Files are replaced, never deleted first: whatever was there before the run is still there. A
  // player's file is changed only once its backup is complete.
  for (const auto& [file, bytes] : before_) {
    auto current = now.find(file);
    if (current == now.end()) {
      damaged.push_back(file.string() + ": gone");
    } else if (file.begin()->string() == "game" && current->second != bytes &&
               now.count(fs::path("prog/backup") / file.filename()) == 0) {
      damaged.push_back(file.string() + ": changed without a backup");
    }
  }
  return damaged;
}

std::vector<std::string> CrashSafetyTest::ReplacedBackups(const fs::path& work) const {
  std::vector<std::string> replaced;
  for (const auto& [file, bytes] : FilesWithBytes(work / "prog/backup")) {
    const std::string name = file.filename().string();
    auto players = playersFiles_.find(name);
    if (players != playersFiles_.end() && players->second != bytes) replaced.push_back("prog/backup/" + name);
  }
  return replaced;
}

std::vector<std::string> CrashSafetyTest::LeftoversIn(const fs::path& root) const {
  std::vector<std::string> left;
  for (const fs::path& file : FilesBelow(root)) {
    if (IsTemporary(file) || IsRunLock(file)) left.push_back(file.string());
  }
  return left;
}

} // namespace crashtest
