// Kills a real install with SIGKILL at many moments of its run and checks that the game folder and the
// backups never hold a half-written file, and that the next run cleans up and completes.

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
#include "tests/support/ChildProcess.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::ChildEnd;
using testsupport::GffBuilder;
using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;

// The size of the mod: thousands of strings, a hundred 2DA modifiers over tables of hundreds of rows,
// tens of GFF files, scripts and plain files. One install takes several hundred milliseconds in the
// sanitizer build, most of them the sanitizers' start-up and the work between the files; every kill is
// followed by a whole run, so the size sets the test's duration.
struct ModSize {
  int gameStrings = 2000;
  int appendStrings = 400;
  int playerTables = 3;    // 2DA tables the player has in override (backed up); one more comes from the mod
  int tableRows = 300;     // rows of each table
  int addRowsPerTable = 6; // AddRow, ChangeRow and half as many CopyRow modifiers per table
  int playerGffFiles = 8;  // GFF files in override (backed up); as many come from the mod
  int scripts = 6;         // scripts copied from the mod and patched; a third more replace the player's
  int installFiles = 20;   // plain files; a tenth of them replace the player's
  int moduleCreatures = 4; // GFF files inside the player's module archive, patched there
  int moduleFiles = 3;     // files the mod puts into that archive; the first replaces one of the player's
};

constexpr int kColumns = 8;
// The name of every file of the install list begins with this.
constexpr std::string_view kInstallListStem = "plain";

std::string Name(const std::string& stem, int i, const std::string& extension) {
  return stem + std::to_string(i) + "." + extension;
}

std::string Table(const ModSize& size, int seed) {
  std::vector<std::string> columns = {"name", "value", "strref"};
  for (int c = static_cast<int>(columns.size()); c < kColumns; ++c) columns.push_back("col" + std::to_string(c));
  TwoDABuilder table;
  table.Columns(columns);
  for (int r = 0; r < size.tableRows; ++r) {
    std::vector<std::string> cells = {"row_" + std::to_string(seed) + "_" + std::to_string(r),
                                      std::to_string(r * 3 + seed), std::to_string(r % 977)};
    for (int c = 3; c < kColumns; ++c) cells.push_back(r % 5 == 0 ? "****" : "v" + std::to_string((r * c) % 613));
    table.Row(std::to_string(r), cells);
  }
  return table.Build();
}

std::string Creature(int i) {
  GffBuilder gff("UTC ");
  gff.Root().Int("Hp", i).LocString("Name", 0xFFFFFFFF).ExoString("Tag", "creature_" + std::to_string(i));
  testsupport::GffList& items = gff.Root().List("Items");
  for (int k = 0; k < 12; ++k) items.Add().ResRef("Ref", "item_" + std::to_string(k)).Word("Slot", 1);
  return gff.Bytes();
}

std::string Script(int i, int size) {
  std::string bytes = "NCS V1.0" + std::to_string(i);
  bytes.resize(static_cast<size_t>(size), '\x42');
  return bytes;
}

// Writes the mod (program folder "prog" with "kestrundata") and the player's game ("game") below `root`.
void BuildMod(const testsupport::TempFolder& folder, const std::string& root, const ModSize& size) {
  const std::string data = root + "/prog/kestrundata/";
  const std::string game = root + "/game/";
  std::ostringstream ini;
  ini << "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\nLogLevel=3\n";

  TlkBuilder dialog;
  for (int i = 0; i < size.gameStrings; ++i) dialog.Add("Game line " + std::to_string(i));
  folder.Write(game + "dialog.tlk", dialog.Build());
  TlkBuilder append;
  ini << "[TLKList]\n";
  for (int i = 0; i < size.appendStrings; ++i) {
    append.Add("Mod line " + std::to_string(i));
    ini << "StrRef" << i << "=" << i << "\n";
  }
  folder.Write(data + "append.tlk", append.Build());

  // The player's tables in override, and one more that only the mod has.
  std::ostringstream modifiers;
  ini << "[2DAList]\n";
  int slot = 0;
  for (int t = 0; t <= size.playerTables; ++t) {
    const std::string name = Name("table", t, "2da");
    folder.Write((t < size.playerTables ? game + "override/" : data) + name, Table(size, t));
    ini << "t" << t << "=" << name << "\n";
    modifiers << "[" << name << "]\n";
    for (int m = 0; m < size.addRowsPerTable; ++m) {
      const std::string id = std::to_string(t) + "_" + std::to_string(m);
      modifiers << "AddRow" << m << "=add_" << id << "\nChangeRow" << m << "=change_" << id << "\n";
      if (m % 2 == 0) modifiers << "CopyRow" << m << "=copy_" << id << "\n";
    }
    for (int m = 0; m < size.addRowsPerTable; ++m) {
      const std::string id = std::to_string(t) + "_" + std::to_string(m);
      const int strRef = (t * size.addRowsPerTable + m) % size.appendStrings;
      modifiers << "[add_" << id << "]\nExclusiveColumn=name\nname=added_" << id
                << "\nRowLabel=high()\nvalue=high()\nstrref=StrRef" << strRef << "\n2DAMEMORY" << ++slot
                << "=RowIndex\n";
      modifiers << "[change_" << id << "]\nRowIndex=" << (m * 37) % size.tableRows << "\nstrref=StrRef" << strRef
                << "\ncol3=changed\n";
      if (m % 2 == 0) {
        modifiers << "[copy_" << id << "]\nRowIndex=" << (m * 53) % size.tableRows
                  << "\nExclusiveColumn=name\nNewRowLabel=high()\nname=copied_" << id << "\nvalue=inc(7)\n";
      }
    }
  }

  ini << "[GFFList]\n";
  for (int g = 0; g < 2 * size.playerGffFiles; ++g) {
    const std::string name = Name("creature", g, "utc");
    folder.Write((g < size.playerGffFiles ? game + "override/" : data) + name, Creature(g));
    ini << "g" << g << "=" << name << "\n";
    modifiers << "[" << name << "]\nHp=2DAMEMORY" << 1 + g % slot << "\nName(strref)=StrRef"
              << (g * 7) % size.appendStrings << "\nTag=mod_creature_" << g << "\n";
  }
  for (int k = 0; k < size.moduleCreatures; ++k) {
    const std::string label = "in_module" + std::to_string(k);
    ini << "m" << k << "=" << label << "\n";
    modifiers << "[" << label << "]\n!Destination=modules\\x.mod\n!Filename=" << Name("mcreature", k, "utc")
              << "\nHp=" << 500 + k << "\nTag=mod_module_" << k << "\n";
  }

  ini << "[HACKList]\n";
  for (int s = 0; s < size.scripts + size.scripts / 3; ++s) {
    const bool replacesPlayers = s >= size.scripts;
    const std::string name = Name(replacesPlayers ? "replaced" : "script", s, "ncs");
    folder.Write(data + name, Script(s, 2048));
    if (replacesPlayers) folder.Write(game + "override/" + name, Script(-s, 1024));
    ini << "h" << s << "=" << name << "\n";
    modifiers << "[" << name << "]\n"
              << (replacesPlayers ? "replacefile=1\n" : "") << "8=StrRef" << (s * 11) % size.appendStrings
              << "\n12=2DAMEMORY" << 1 + s % slot << "\n16=" << s << "\n";
  }

  // The player's module archive: the mod puts files into it and patches creatures inside it, so the
  // archive is rewritten as a whole while the run goes on.
  testsupport::ErfBuilder module;
  for (int k = 0; k < size.moduleCreatures; ++k) module.Add("mcreature" + std::to_string(k), 2027, Creature(100 + k));
  module.Add("modfile0", 2025, "player's item");
  module.Add("area", 2012, std::string(200000, 'a'));
  folder.Write(game + "modules/x.mod", module.Build());
  std::ostringstream toModule;
  for (int f = 0; f < size.moduleFiles; ++f) {
    const std::string name = Name("modfile", f, "uti");
    folder.Write(data + name, "mod item " + std::to_string(f) + std::string(static_cast<size_t>(f * 300), 'i'));
    toModule << (f == 0 ? "Replace" : "File") << f << "=" << name << "\n";
  }

  ini << "[InstallList]\nto_override=override\nto_game=.\\\nto_module=modules\\x.mod\n";
  std::ostringstream toOverride;
  std::ostringstream toGame;
  for (int f = 0; f < size.installFiles; ++f) {
    const bool replacesPlayers = f % 10 == 0;
    const std::string name = Name(std::string(kInstallListStem), f, f % 2 == 0 ? "tga" : "txt");
    folder.Write(data + name, "mod file " + std::to_string(f) + std::string(static_cast<size_t>(f * 20), 'm'));
    std::ostringstream& list = f % 4 == 0 ? toGame : toOverride;
    if (replacesPlayers) folder.Write((f % 4 == 0 ? game : game + "override/") + name, "player's " + name);
    list << (replacesPlayers ? "Replace" : "File") << f << "=" << name << "\n";
  }
  ini << "[to_override]\n" << toOverride.str() << "[to_game]\n" << toGame.str() << "[to_module]\n" << toModule.str();

  folder.Write(data + "changes.ini", ini.str() + modifiers.str());
  folder.Write(data + "info.rtf", "{\\rtf1 A mod large enough to be interrupted.}");
}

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

std::vector<std::string> RecoverArguments(const fs::path& root) {
  return {
      "install", "--recover", "--program-folder", (root / "prog").string(), "--game-folder", (root / "game").string()};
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

// Every regular file below `root` with its bytes, the install record left out.
std::map<fs::path, std::string> FilesWithBytes(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const fs::path& file : FilesBelow(root)) {
    if (!InInstallRecord(file)) files[file] = common::ReadWholeFile(root / file);
  }
  return files;
}

// The mod's record in the game folder of `root`.
kestrun::TJournalPlace RecordOf(const fs::path& root) {
  return {root / "game", kestrun::ModRecordKey(common::IniFile::Load(root / "prog/kestrundata/changes.ini"), "",
                                               "changes.ini", root / "prog/kestrundata")};
}

// True when `files` holds `key` with exactly `bytes`.
template <typename Key>
bool Holds(const std::map<Key, std::string>& files, const Key& key, const std::string& bytes) {
  auto it = files.find(key);
  return it != files.end() && it->second == bytes;
}

testsupport::ChildOptions OutputTo(const fs::path& file) {
  testsupport::ChildOptions options;
  options.outputFile = file;
  return options;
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

// A kill ends the process, not the machine: what it wrote stays in the page cache, and syncing to disk
// would only cost time. The folders live in memory when the system offers a memory file system.
fs::path FastTemporaryFolder() {
  const fs::path memory = "/dev/shm";
  return ::access(memory.c_str(), W_OK | X_OK) == 0 ? memory : fs::temp_directory_path();
}

// The folders of one install, the pristine state it starts from and the state an undisturbed run
// leaves.
class CrashSafetyTest : public ::testing::Test {
protected:
  testsupport::TempFolder tmp{FastTemporaryFolder()};

  fs::path Template() const { return tmp.Path() / "template"; }
  fs::path Reference() const { return tmp.Path() / "reference"; }
  // The folders one worker installs into, one kill after another.
  fs::path Work(int worker) const { return tmp.Path() / ("work" + std::to_string(worker)); }

  void CopyTemplateTo(const fs::path& target) const {
    fs::remove_all(target);
    fs::copy(Template(), target, fs::copy_options::recursive);
  }

  // The files an undisturbed run leaves are complete files of their formats, and no temporary is left.
  void ExpectReferenceComplete() const {
    for (const fs::path& file : FilesBelow(Reference())) {
      EXPECT_FALSE(IsTemporary(file) || IsRunLock(file)) << file.string();
      if (IsFormatFile(file)) {
        EXPECT_EQ(FormatProblem(Reference() / file), std::nullopt) << file.string();
      }
    }
  }

  // Reads the pristine folders and the undisturbed run's result once, for the checks after every kill.
  void RememberStates() {
    before_ = FilesWithBytes(Template());
    finished_ = FilesWithBytes(Reference());
    for (const auto& [file, bytes] : before_) {
      if (file.begin()->string() == "game") playersFiles_[file.filename().string()] = bytes;
    }
  }

  // The problems of the folders of one killed run: files that are neither as before the run nor
  // complete, backups that are not the player's file of their name, player's files changed without a
  // backup, and files that are gone.
  std::vector<std::string> DamagedFiles(const fs::path& work) const {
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

  // After recovery and the next run: the backups of the player's files still hold them, also those the
  // install list replaces by design: recovery put the player's files back before they were backed up again.
  std::vector<std::string> ReplacedBackups(const fs::path& work) const {
    std::vector<std::string> replaced;
    for (const auto& [file, bytes] : FilesWithBytes(work / "prog/backup")) {
      const std::string name = file.filename().string();
      auto players = playersFiles_.find(name);
      if (players != playersFiles_.end() && players->second != bytes) replaced.push_back("prog/backup/" + name);
    }
    return replaced;
  }

  // The temporaries and lock files below `root`: a completed run leaves none, not even a killed run's.
  std::vector<std::string> LeftoversIn(const fs::path& root) const {
    std::vector<std::string> left;
    for (const fs::path& file : FilesBelow(root)) {
      if (IsTemporary(file) || IsRunLock(file)) left.push_back(file.string());
    }
    return left;
  }

private:
  std::map<fs::path, std::string> before_;          // the pristine folders
  std::map<fs::path, std::string> finished_;        // what an undisturbed run leaves
  std::map<std::string, std::string> playersFiles_; // the player's game files by name (what a backup must hold)
};

// The number of kills: the environment variable `name` when it holds a positive number, else `fallback`.
int KillCount(const char* name, int fallback) {
  const char* configured = std::getenv(name);
  return configured != nullptr && std::atoi(configured) > 0 ? std::atoi(configured) : fallback;
}

// The system calls a kill is most telling just before: those that create, write, sync, rename, delete or
// change the mode of a file. A file opened for writing counts too.
bool ChangesFiles(const __ptrace_syscall_info& call) {
  static const std::set<long> changing = {
      SYS_write,    SYS_pwrite64, SYS_writev,    SYS_ftruncate, SYS_fsync,   SYS_fdatasync,
      SYS_fchmod,   SYS_fchmodat, SYS_renameat2, SYS_unlinkat,  SYS_mkdirat,
#ifdef SYS_renameat
      SYS_renameat,
#endif
#ifdef SYS_rename
      SYS_rename,   SYS_unlink,   SYS_mkdir,     SYS_chmod,
#endif
  };
  const auto number = static_cast<long>(call.entry.nr);
  const auto opensForWriting = [](uint64_t flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; };
  if (number == SYS_openat) return opensForWriting(call.entry.args[2]);
#ifdef SYS_open
  if (number == SYS_open) return opensForWriting(call.entry.args[1]);
#endif
  return changing.count(number) > 0;
}

// ASAN_OPTIONS without leak checking: the leak check at exit stops the threads with ptrace, which a
// traced process cannot do.
std::string AsanOptionsWithoutLeakCheck() {
  const char* set = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (set != nullptr && *set != '\0' ? std::string(set) + ":" : "") +
         "detect_leaks=0";
}

struct TracedRun {
  bool traceable = true; // false: the system does not let the test trace its child
  int changingCalls = 0; // file-changing system calls entered
  bool killed = false;
  ChildEnd end;
};

// Runs an install under ptrace, killing it as it enters its `killAt`-th file-changing system call
// (never when `killAt` is 0): the call has not happened, every earlier one has.
TracedRun RunTraced(const fs::path& root, int killAt, const fs::path& output) {
  testsupport::ChildOptions options;
  options.outputFile = output;
  options.traced = true;
  options.environment = {AsanOptionsWithoutLeakCheck()};
  const pid_t pid = testsupport::SpawnChild(KESTRUN_CLI_PATH, InstallArguments(root), options);
  TracedRun run;
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid || !WIFSTOPPED(raw) ||
      ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    ::kill(pid, SIGKILL);
    run.traceable = false;
    run.end = testsupport::WaitChild(pid);
    return run;
  }
  int pending = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, pending);
    if (::waitpid(pid, &raw, 0) != pid) break;
    if (WIFEXITED(raw) || WIFSIGNALED(raw)) {
      run.end.exited = WIFEXITED(raw);
      run.end.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      run.end.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
      return run;
    }
    const int stop = WSTOPSIG(raw);
    pending = 0;
    if (stop == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info call{};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call);
      if (call.op == PTRACE_SYSCALL_INFO_ENTRY && ChangesFiles(call) && ++run.changingCalls == killAt) {
        ::kill(pid, SIGKILL);
        run.killed = true;
        run.end = testsupport::WaitChild(pid);
        return run;
      }
    } else if (stop != SIGTRAP) { // the trap after exec is the tracer's own
      pending = stop;
    }
  }
  run.end = testsupport::WaitChild(pid);
  return run;
}

// What recovery after a kill found: the problem, if any, and whether the killed run had made every change
// already (killed while it saved its log): then there is nothing to recover, the game is as installed,
// and the next install must be a reinstall.
struct Recovery {
  std::optional<std::string> problem;
  bool runHadFinished = false;
};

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

Clock::duration Since(Clock::time_point start) { return Clock::now() - start; }
long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// What the workers of one test found; shared between them.
struct Findings {
  std::mutex lock;
  std::vector<std::string> damaged;  // files left damaged by a kill
  std::vector<std::string> failures; // other failures (a next run that did not complete, ...)
  void Add(std::vector<std::string>& to, std::string what) {
    std::lock_guard<std::mutex> guard(lock);
    to.push_back(std::move(what));
  }
  bool NoFailure() {
    std::lock_guard<std::mutex> guard(lock);
    return failures.empty();
  }
};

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

TEST_F(CrashSafetyTest, KilledInstallsLeaveNoDamagedFile) {
  const Clock::time_point testStart = Clock::now();
  BuildMod(tmp, "template", ModSize{});

  // Two undisturbed runs: the shorter spreads the kills, and the result is the "new" state of each file.
  Clock::duration runTime = Clock::duration::max();
  for (int run = 0; run < 2; ++run) {
    CopyTemplateTo(Reference());
    const Clock::time_point start = Clock::now();
    const ChildEnd reference =
        testsupport::RunChild(KESTRUN_CLI_PATH, InstallArguments(Reference()), OutputTo(tmp.Path() / "reference.out"));
    runTime = std::min(runTime, Since(start));
    ASSERT_TRUE(reference.exited && reference.status == 0) << tmp.Read("reference.out");
    ASSERT_NE(tmp.Read("reference.out").find("Done. All changes have been applied."), std::string::npos);
  }
  ExpectReferenceComplete();
  ASSERT_NE(tmp.Read("reference/game/modules/x.mod"), tmp.Read("template/game/modules/x.mod"))
      << "the run rewrites the module archive";
  RememberStates();
  const std::map<fs::path, std::string> gameBefore = FilesWithBytes(Template() / "game");
  const std::map<fs::path, std::string> gameInstalled = FilesWithBytes(Reference() / "game");

  const int wanted = KillCount("KESTRUN_CRASH_KILLS", KESTRUN_CRASH_KILLS_DEFAULT);
  std::atomic<int> kills{0};
  std::atomic<int> endedFirst{0};
  Findings findings;
  // Kill moments spread over the whole run by the golden ratio; a run that ends before its moment
  // is not a kill, and another moment is tried.
  InWorkers(3 * wanted, [&](int worker, int attempt) {
    if (kills >= wanted) return false;
    const double fraction = std::fmod((attempt + 0.5) * 0.6180339887498949, 1.0);
    const std::string when = "kill at " + std::to_string(fraction) + " of the run";
    const fs::path work = Work(worker);
    CopyTemplateTo(work);
    const Clock::time_point start = Clock::now();
    const pid_t pid = testsupport::SpawnChild(KESTRUN_CLI_PATH, InstallArguments(work));
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(runTime * fraction));
    ::kill(pid, SIGKILL);
    if (testsupport::WaitChild(pid).signal != SIGKILL) {
      ++endedFirst;
      return true;
    }
    ++kills;
    for (const std::string& problem : DamagedFiles(work)) findings.Add(findings.damaged, when + ": " + problem);

    const fs::path output = work.string() + ".out";
    const Recovery recovery = RecoverAfterKill(work, output, gameBefore, gameInstalled);
    if (recovery.problem) findings.Add(findings.failures, when + ": " + *recovery.problem);
    const ChildEnd next =
        testsupport::RunChild(KESTRUN_CLI_PATH, NextInstallArguments(work, recovery), OutputTo(output));
    if (!next.exited || (next.status != 0 && next.status != 1)) {
      findings.Add(findings.failures, "the run after a " + when + " ended with " + std::to_string(next.status) + "/" +
                                          std::to_string(next.signal) + ":\n" + common::ReadWholeFile(output));
    }
    for (const std::string& left : LeftoversIn(work)) {
      findings.Add(findings.failures, "left by the run after a " + when + ": " + left);
    }
    for (const std::string& backup : ReplacedBackups(work)) {
      findings.Add(findings.damaged, when + ", then the next run: " + backup + " no longer holds the player's file");
    }
    return findings.NoFailure();
  });

  std::cout << "[crash safety] undisturbed run " << Ms(runTime) << " ms; " << kills << " kills, each followed by a "
            << "whole run (" << endedFirst << " runs ended before their moment); " << findings.damaged.size()
            << " damaged files; test took " << Ms(Since(testStart)) << " ms" << std::endl;
  EXPECT_TRUE(findings.failures.empty()) << findings.failures.front();
  EXPECT_GE(kills, wanted);
  EXPECT_TRUE(findings.damaged.empty()) << findings.damaged.size()
                                        << " damaged, the first: " << findings.damaged.front();
}

// The same checks with kills placed by what the program does rather than by the clock: just before
// file-changing system calls spread over the whole run. A kill between truncating and writing a file,
// or between deleting and copying one, lands here however short that moment is.
TEST_F(CrashSafetyTest, KilledBeforeFileChangesLeaveNoDamagedFile) {
  const Clock::time_point testStart = Clock::now();
  BuildMod(tmp, "template", ModSize{});
  CopyTemplateTo(Reference());
  const TracedRun counted = RunTraced(Reference(), 0, tmp.Path() / "reference.out");
  if (!counted.traceable) GTEST_SKIP() << "the system does not let the test trace the program it starts (ptrace)";
  ASSERT_TRUE(counted.end.exited && counted.end.status == 0) << tmp.Read("reference.out");
  ExpectReferenceComplete();
  RememberStates();

  const int kills =
      std::min(counted.changingCalls, KillCount("KESTRUN_CRASH_CALL_KILLS", KESTRUN_CRASH_CALL_KILLS_DEFAULT));
  Findings findings;
  // Each worker traces the processes it starts itself: a tracer is the thread that started the process.
  InWorkers(kills, [&](int worker, int i) {
    const int killAt = 1 + static_cast<int>(int64_t{i} * counted.changingCalls / kills);
    const std::string when = "kill before file change " + std::to_string(killAt);
    const fs::path work = Work(worker);
    CopyTemplateTo(work);
    const TracedRun run = RunTraced(work, killAt, work.string() + ".out");
    if (!run.killed) {
      findings.Add(findings.failures, "the run made only " + std::to_string(run.changingCalls) + " file changes");
      return false;
    }
    for (const std::string& problem : DamagedFiles(work)) findings.Add(findings.damaged, when + ": " + problem);
    return true;
  });

  std::cout << "[crash safety] " << kills << " kills before file changes, out of " << counted.changingCalls << "; "
            << findings.damaged.size() << " damaged files; test took " << Ms(Since(testStart)) << " ms" << std::endl;
  EXPECT_TRUE(findings.failures.empty()) << findings.failures.front();
  EXPECT_TRUE(findings.damaged.empty()) << findings.damaged.size()
                                        << " damaged, the first: " << findings.damaged.front();
}

// The bundled example as a player has it: the mod's folder and a sample game made for it.
void BuildExample(const fs::path& root) {
  fs::create_directories(root);
  fs::copy(EXAMPLE_MOD, root / "prog", fs::copy_options::recursive);
  const ChildEnd made =
      testsupport::RunChild(MAKE_SAMPLE, {"--game", (root / "game").string(), "--mod", (root / "prog").string()});
  ASSERT_TRUE(made.exited && made.status == 0);
}

// The bundled example killed just before file changes spread over its whole run: after each kill,
// recovery puts the game back byte for byte, and a whole install then leaves the bytes of an
// uninterrupted one.
TEST_F(CrashSafetyTest, KilledExampleInstallsAreRecoveredByteForByte) {
  const Clock::time_point testStart = Clock::now();
  BuildExample(Template());
  CopyTemplateTo(Reference());
  const TracedRun counted = RunTraced(Reference(), 0, tmp.Path() / "reference.out");
  if (!counted.traceable) GTEST_SKIP() << "the system does not let the test trace the program it starts (ptrace)";
  ASSERT_TRUE(counted.end.exited && counted.end.status == 0) << tmp.Read("reference.out");
  const std::map<fs::path, std::string> before = FilesWithBytes(Template() / "game");
  const std::map<fs::path, std::string> installed = FilesWithBytes(Reference() / "game");
  ASSERT_NE(before, installed);

  const int kills = KillCount("KESTRUN_CRASH_EXAMPLE_KILLS", KESTRUN_CRASH_EXAMPLE_KILLS_DEFAULT);
  Findings findings;
  InWorkers(kills, [&](int worker, int i) {
    const int killAt = 1 + static_cast<int>(int64_t{i} * counted.changingCalls / kills);
    const std::string when = "kill before file change " + std::to_string(killAt);
    const fs::path work = Work(worker);
    const fs::path output = work.string() + ".out";
    CopyTemplateTo(work);
    if (!RunTraced(work, killAt, output).killed) {
      findings.Add(findings.failures, when + ": the run ended before it");
      return false;
    }
    const Recovery recovery = RecoverAfterKill(work, output, before, installed);
    if (recovery.problem) findings.Add(findings.damaged, when + ": " + *recovery.problem);
    const ChildEnd next =
        testsupport::RunChild(KESTRUN_CLI_PATH, NextInstallArguments(work, recovery), OutputTo(output));
    if (!next.exited || next.status != 0) {
      findings.Add(findings.failures, when + ", then a whole install ended with " + std::to_string(next.status) +
                                          ":\n" + common::ReadWholeFile(output));
    } else if (const auto difference = FirstDifference(installed, FilesWithBytes(work / "game"))) {
      findings.Add(findings.damaged,
                   when + ", then a whole install: not the bytes of an uninterrupted one: " + *difference);
    }
    return findings.NoFailure();
  });

  std::cout << "[crash safety] " << kills << " kills of the example's install, out of " << counted.changingCalls
            << " file changes; " << findings.damaged.size() << " not put back; test took " << Ms(Since(testStart))
            << " ms" << std::endl;
  EXPECT_TRUE(findings.failures.empty()) << findings.failures.front();
  EXPECT_TRUE(findings.damaged.empty()) << findings.damaged.size() << ", the first: " << findings.damaged.front();
}

} // namespace
