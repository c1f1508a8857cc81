// Broken instruction files and broken game folders given to `kestrun-cli install`: each gives a clear
// message and its exit status, never a crash, and never leaves a file half-written.

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/Sha256.h"
#include "common/Text.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/formats/UGFFHandler.h"
#include "patcher/formats/UTLKFile.h"
#include "patcher/twoda/U2DAEdit.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/ShellScript.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::GffBuilder;
using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;

// These are written out as plain numbers, so a status renumbered in the program shows up here as a
// failing case.
constexpr int kDone = 0;
constexpr int kWarnings = 1;
constexpr int kErrors = 2;
constexpr int kFailed = 3;
constexpr int kNotStarted = 4;

// The text ends inside [Settings], so whatever is appended first may still add a key there before
// it opens a section of its own; WriteFailurePartWay adds BackupFiles=1 that way.
constexpr const char* kInstaller = "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\n";
constexpr const char* kPatcher = "[Settings]\nFileExists=1\nInstallerMode=0\nConfirmMessage=N/A\n";

// The cases depend on these cells. Row 0 holds 2147483647 in "big", the largest signed 32-bit
// number, so inc(1) overflows there, and row 1 holds 99999999999, which is already out of range
// when high() reads the column.
std::string Table() {
  return TwoDABuilder()
      .Columns({"name", "value", "big"})
      .Row("0", {"zero", "10", "2147483647"})
      .Row("1", {"one", "11", "99999999999"})
      .Row("2", {"two", "****", "5"})
      .Build();
}

// The [hero.utc] sections of the cases write to Hp and to the string reference of Name, so both
// fields must exist with these types or a case would end for another reason than the one it names.
std::string Hero() {
  GffBuilder gff("UTC ");
  gff.Root().Int("Hp", 7).Byte("Level", 3).LocString("Name", 0xFFFFFFFF).ExoString("Tag", "hero");
  return gff.Bytes();
}

// The signature takes bytes 0 to 7 and the filler bytes 8 to 31, so the offsets 8, 12 and 16 used
// in the HACK cases fall behind the signature and inside the file.
std::string Script() { return std::string("NCS V1.0") + std::string(24, '\x11'); }

// One case: the instruction file, what is done to the folders before the run, and what the run must
// answer. `ini` is the whole instruction file.
struct Case {
  std::string name;
  std::string ini;
  int status;
  std::string message; // must appear in what the run prints (log, questions or error stream)
  // It runs after all healthy files are written, so it can delete, replace or damage them; null
  // leaves the folders healthy and the instruction file alone makes the case.
  std::function<void(const testsupport::TempFolder&)> arrange = nullptr;
  std::vector<std::string> extraArguments = {};
};

std::string Installer(const std::string& lists) { return kInstaller + lists; }

class BadInputTest : public testsupport::TempFolderTest {
protected:
  fs::path Prog() const { return tmp.Path() / "prog"; }
  fs::path Game() const { return tmp.Path() / "game"; }
  fs::path Data() const { return Prog() / "kestrundata"; }

  // A healthy game and mod: a talk table, a table, a creature and a script; the case then breaks them.
  void BuildFolders(const Case& c) const {
    // The cases of one test share a temporary folder, so a backup or state folder left by the
    // previous case would otherwise leak into the next. A link is removed without touching its
    // target, which is why the "outside" folder outlives these two calls.
    fs::remove_all(Prog());
    fs::remove_all(Game());
    tmp.Write("game/dialog.tlk", TlkBuilder().Add("Old line").Add("Another").Build());
    tmp.Write("game/override/table.2da", Table());
    tmp.Write("game/override/hero.utc", Hero());
    tmp.Write("prog/kestrundata/changes.ini", c.ini);
    tmp.Write("prog/kestrundata/info.rtf", "{\\rtf1 A broken mod.}");
    tmp.Write("prog/kestrundata/append.tlk", TlkBuilder().Add("New line").Add("Old line").Build());
    tmp.Write("prog/kestrundata/script.ncs", Script());
    tmp.Write("prog/kestrundata/plain.txt", "plain");
    // This must stay last: the damage helpers read the healthy file back and write a changed one
    // over it.
    if (c.arrange) c.arrange(tmp);
  }

  std::vector<std::string> Arguments(const Case& c) const {
    // Colour is off so that the expected messages can be found as plain substrings of the output.
    // A case's own arguments go to the end, such as the --pick pair of the missing picked file.
    std::vector<std::string> args = {"install",       "--program-folder", Prog().string(), "--game-folder",
                                     Game().string(), "--color",          "never",         "--yes"};
    args.insert(args.end(), c.extraArguments.begin(), c.extraArguments.end());
    return args;
  }

  // Every regular file below the temporary folder with its bytes.
  std::map<fs::path, std::string> Snapshot() const {
    std::map<fs::path, std::string> files;
    std::error_code ec;
    // The error_code forms end the walk on an error instead of throwing into the test. Links to
    // folders are not entered, so files behind a linked override are listed once, under the folder
    // that really holds them.
    for (auto it = fs::recursive_directory_iterator(tmp.Path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // Files at or above the reader's size limit are left out, which the case with the 600 MiB
      // talk table relies on; such a file is then in neither snapshot and is not compared.
      if (it->is_regular_file(ec) && it->file_size(ec) < common::kMaxReadableFileSize) {
        // fs::relative resolves links, so a linked file is stored under the place of its target.
        files[fs::relative(it->path(), tmp.Path())] = common::ReadWholeFile(it->path());
      }
    }
    return files;
  }

  // Every file is as it was before the run or a complete file: a talk table, table or GFF file loads
  // with its handler; a script is the mod's copy with numbers written inside it; a plain file is the
  // mod's copy; the log is a whole document; the install journal reads back. No temporary file is left.
  void ExpectNoFileHalfWritten(const std::map<fs::path, std::string>& before) const {
    for (const auto& [file, bytes] : Snapshot()) {
      SCOPED_TRACE(file.string());
      // This comes before the comparison with the old bytes, so a leftover temporary file fails
      // the case whatever it holds.
      EXPECT_FALSE(common::AtomicFile::IsTemporaryName(file.filename().string()));
      auto old = before.find(file);
      // Unchanged files must be skipped and not loaded: many cases damage their input on purpose,
      // and a talk table cut to 30 bytes that the run rightly left alone would fail in its handler
      // below.
      if (old != before.end() && old->second == bytes) continue;
      const std::string extension = file.extension().string();
      try {
        // The state folder may appear at any depth of the path. Its files are told apart by name
        // and parent folder before the extension is looked at, because a copy named by its hash
        // has no extension that would describe it.
        const bool record = std::any_of(file.begin(), file.end(),
                                        [](const fs::path& part) { return part == kestrun::kStateFolderName; });
        if (record && file.filename() == "journal.txt") {
          // The loaded object is not used. Reading is the test here and for the three handlers
          // below: an exception goes to the catch, which turns it into a failure under the file's
          // trace.
          kestrun::TInstallJournal::LoadFile(tmp.Path() / file);
        } else if (record && file.parent_path().filename() == "copies") {
          EXPECT_EQ(common::Sha256::Of(bytes), file.filename().string()) << "a copy is kept under its hash";
        } else if (record && file.filename() == "id") {
          EXPECT_EQ(bytes.size(), 33u) << "the record's identity, whole";
        } else if (extension == ".tlk") {
          kestrun::TTLKFileHandler table(tmp.Path() / file);
        } else if (extension == ".2da") {
          kestrun::T2DAHandler table;
          table.LoadFromFile(tmp.Path() / file);
        } else if (extension == ".utc") {
          kestrun::TGFFFileHandler gff;
          gff.LoadFromFile(tmp.Path() / file);
        } else if (extension == ".ncs") {
          // Modifiers overwrite bytes in place, so a patched script keeps its 32 bytes and its
          // signature; a shorter file means that writing stopped part-way.
          EXPECT_EQ(bytes.size(), Script().size());
          EXPECT_EQ(bytes.substr(0, 8), "NCS V1.0");
        } else if (extension == ".rtf") {
          // The document has to open with its header and close its outermost group. A log cut off
          // in the middle loses the final brace.
          EXPECT_EQ(bytes.rfind("{\\rtf1", 0), 0u);
          EXPECT_EQ(common::Trim(bytes).back(), '}');
        } else {
          // Any other new or changed file must equal the mod's file of the same name. Something a
          // test itself drops into the temporary folder fails here, so it has to be removed first,
          // as WriteFailurePartWay does with out.txt.
          EXPECT_EQ(bytes, tmp.Read("prog/kestrundata/" + file.filename().string()));
        }
      } catch (const std::exception& failure) {
        ADD_FAILURE() << "not a complete file: " << failure.what();
      }
    }
    // The loop above sees only what exists now, so files the run deleted have to be looked for
    // from the old list.
    for (const auto& [file, bytes] : before) {
      EXPECT_TRUE(fs::exists(tmp.Path() / file)) << file.string() << " is gone";
    }
  }

  // Runs the case in-process, as `kestrun-cli install` runs.
  void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    BuildFolders(c);
    // Taken after BuildFolders, so the damage done by the case belongs to the state the run is
    // measured against.
    const std::map<fs::path, std::string> before = Snapshot();
    std::ostringstream out;
    std::ostringstream err;
    const int status = kestrun::cli::RunKestrunCli(Arguments(c), out, err);
    // The message may come from either stream. The error stream is put behind the normal one, so
    // the order between the two is lost and a message must lie wholly within one of them.
    const std::string printed = out.str() + err.str();
    EXPECT_EQ(status, c.status) << printed;
    EXPECT_NE(printed.find(c.message), std::string::npos) << "expected: " << c.message << "\nprinted:\n" << printed;
    ExpectNoFileHalfWritten(before);
  }

  void CheckAll(const std::vector<Case>& cases) {
    // Check uses EXPECT and not ASSERT, so a failing case does not keep the following ones from
    // running, and its name in the trace tells which one failed.
    for (const Case& c : cases) Check(c);
  }
};

// The quoted text is the part that was read as a number, not the whole value: 2DAMEMORY4294967296
// is reported as '4294967296' and inc(99999999999) as '99999999999'.
std::string NotAnInteger(const std::string& text) { return "'" + text + "' is not a valid integer value"; }

// Several numbers are chosen to look valid if they were cut to 32 bits. 4294967304 is 2^32 + 8 and
// would become offset 8, a real place in the script; 4294967296 would become 0. 2147483648 is the
// first number past the signed range, which pins the limit itself.
TEST_F(BadInputTest, NumbersBeyond32BitsEndTheRun) {
  const std::string hackList = "[HACKList]\n1=script.ncs\n";
  const std::string tableList = "[2DAList]\n1=table.2da\n";
  // The inc() result case has its own message because both operands fit: 2147483647 from row 0 and
  // 1. Only their sum, 2147483648, is out of range.
  CheckAll({
      {"HACK offset", Installer(hackList + "[script.ncs]\n4294967304=1\n"), kFailed, NotAnInteger("4294967304")},
      {"HACK offset one past the limit", Installer(hackList + "[script.ncs]\n2147483648=1\n"), kFailed,
       NotAnInteger("2147483648")},
      {"HACK value", Installer(hackList + "[script.ncs]\n8=99999999999\n"), kFailed, NotAnInteger("99999999999")},
      {"HACK value from a slot number", Installer(hackList + "[script.ncs]\n8=2DAMEMORY4294967296\n"), kFailed,
       NotAnInteger("4294967296")},
      {"TLKList value", Installer("[TLKList]\nStrRef1=4294967296\n"), kFailed, NotAnInteger("4294967296")},
      {"TLKList token number", Installer("[TLKList]\nStrRef99999999999=0\n"), kFailed, NotAnInteger("99999999999")},
      {"StrRef token number in a value",
       Installer("[TLKList]\nStrRef1=0\n[GFFList]\n1=hero.utc\n[hero.utc]\nName(strref)=StrRef99999999999\n"), kFailed,
       NotAnInteger("99999999999")},
      {"ChangeRow RowIndex", Installer(tableList + "[table.2da]\nChangeRow0=c\n[c]\nRowIndex=99999999999\nvalue=1\n"),
       kFailed, NotAnInteger("99999999999")},
      {"CopyRow inc() amount",
       Installer(tableList + "[table.2da]\nCopyRow0=c\n[c]\nRowIndex=0\nvalue=inc(99999999999)\n"), kFailed,
       NotAnInteger("99999999999")},
      {"CopyRow inc() result", Installer(tableList + "[table.2da]\nCopyRow0=c\n[c]\nRowIndex=0\nbig=inc(1)\n"), kFailed,
       "which does not fit a 32-bit integer"},
      {"CopyRow RowIndex", Installer(tableList + "[table.2da]\nCopyRow0=c\n[c]\nRowIndex=99999999999\nvalue=1\n"),
       kFailed, NotAnInteger("99999999999")},
      {"high() over a cell beyond 32 bits", Installer(tableList + "[table.2da]\nAddRow0=a\n[a]\nbig=high()\n"), kFailed,
       NotAnInteger("99999999999")},
      {"AddColumn row index",
       Installer(tableList + "[table.2da]\nAddColumn0=a\n[a]\nColumnLabel=new\nI99999999999=5\n"), kFailed,
       NotAnInteger("99999999999")},
      {"2DAMEMORY slot stored",
       Installer(tableList + "[table.2da]\nAddRow0=a\n[a]\nname=x\n2DAMEMORY99999999999=RowIndex\n"), kFailed,
       NotAnInteger("99999999999")},
      {"GFF number field", Installer("[GFFList]\n1=hero.utc\n[hero.utc]\nHp=99999999999\n"), kFailed,
       NotAnInteger("99999999999")},
      {"2DAMEMORY slot read", Installer("[GFFList]\n1=hero.utc\n[hero.utc]\nHp=2DAMEMORY99999999999\n"), kFailed,
       NotAnInteger("99999999999")},
  });
}

// Text that is no plain number does not have one common outcome, and these cases hold each place
// to its own. As a RowIndex, +1 in CopyRow matches no row and the run still ends as done, -1 in
// ChangeRow is an error, and 1e3 in ChangeRow ends the run.
TEST_F(BadInputTest, SignsAndHexWhereDigitsAreRequired) {
  const std::string tableList = "[2DAList]\n1=table.2da\n";
  // The first case gives five bad modifiers at once, but only the message for 0x8=1 is looked for.
  // In the second, StrRef1=-1 does not enter the token list, so the warning appears later, when
  // hero.utc asks for StrRef1.
  CheckAll({
      {"HACK offsets and values",
       Installer("[HACKList]\n1=script.ncs\n[script.ncs]\n+8=1\n-8=1\n0x8=1\n12=-1\n16=0x10\n"), kWarnings,
       "Invalid offset(0x8) or value(1) modifier for file script.ncs. Skipping..."},
      {"TLKList values and token numbers",
       Installer(
           "[TLKList]\nStrRef1=-1\nStrRef2=0x1\nStrRef+3=0\n[GFFList]\n1=hero.utc\n[hero.utc]\nName(strref)=StrRef1\n"),
       kWarnings,
       "Warning! Encountered StrRef token \"StrRef1\" in modifier list that was not present in the TLKList!"},
      {"CopyRow inc() amount", Installer(tableList + "[table.2da]\nCopyRow0=c\n[c]\nRowIndex=0\nvalue=inc(-2)\n"),
       kWarnings, "Row value increment failed! Specified modifier \"-2\" is not a number. Old row value not changed."},
      {"CopyRow RowIndex with a sign names no row",
       Installer(tableList + "[table.2da]\nCopyRow0=c\n[c]\nRowIndex=+1\nvalue=5\n"), kDone, "Updated 2DA file"},
      {"ChangeRow RowIndex below 0", Installer(tableList + "[table.2da]\nChangeRow0=c\n[c]\nRowIndex=-1\nvalue=5\n"),
       kErrors, "No RowIndex/RowLabel identifier for row to modify found at top of modifier list!"},
      {"ChangeRow RowIndex that is no number",
       Installer(tableList + "[table.2da]\nChangeRow0=c\n[c]\nRowIndex=1e3\nvalue=5\n"), kFailed, NotAnInteger("1e3")},
      {"2DAMEMORY slot with a sign",
       Installer(tableList + "[table.2da]\nAddRow0=a\n[a]\nname=x\n2DAMEMORY+1=RowIndex\n"), kWarnings,
       "Invalid memory token 2DAMEMORY+1 encountered, using first memory slot instead."},
  });
}

TEST_F(BadInputTest, EmptyAndMissingSections) {
  // An empty file and an absent one are different cases: BuildFolders writes a changes.ini of zero
  // bytes for the first, and arrange deletes it for the second. The doubled space in "No  file was
  // specified!" belongs to the searched text, and collapsing it makes that case fail.
  CheckAll({
      {"empty instruction file", "", kNotStarted, "Unable to load the changes.ini file!"},
      {"no instruction file", "", kNotStarted, "WARNING! Cannot locate the INI file \"changes.ini\"",
       [](const testsupport::TempFolder& t) { fs::remove(t.Path() / "prog/kestrundata/changes.ini"); }},
      {"no mod description", kInstaller, kNotStarted, "Unable to load the instructions text!",
       [](const testsupport::TempFolder& t) { fs::remove(t.Path() / "prog/kestrundata/info.rtf"); }},
      {"GFF file without a section", Installer("[GFFList]\n1=hero.utc\n[hero.utc]\n"), kWarnings,
       "No instruction section found for file hero.utc, skipping..."},
      {"HACK file without a section", Installer("[HACKList]\n1=script.ncs\n"), kWarnings,
       "No offsets found for file script.ncs, skipping..."},
      {"2DA modifier section missing", Installer("[2DAList]\n1=table.2da\n[table.2da]\nAddRow0=missing\n"), kDone,
       "Updated 2DA file"},
      {"2DA list entry without a name", Installer("[2DAList]\n1=\n"), kWarnings,
       "No  file was specified! Skipping it..."},
      {"install list section missing", Installer("[InstallList]\nfiles=override\n"), kWarnings,
       "No install instructions (files) found for folder override."},
      {"file names that are paths", Installer("[2DAList]\n1=../table.2da\n[GFFList]\n1=override/hero.utc\n"), kErrors,
       "Invalid file name \"../table.2da\" encountered, skipping..."},
  });
}

// The two kinds of token differ in weight: a 2DAMEMORY slot read before anything was stored in it
// counts as an error in all three lists, while an unknown StrRef token is only a warning.
TEST_F(BadInputTest, TokensUsedBeforeTheyAreStored) {
  CheckAll({
      {"2DAMEMORY in a GFF value", Installer("[GFFList]\n1=hero.utc\n[hero.utc]\nHp=2DAMEMORY1\n"), kErrors,
       "Invalid memory token 2DAMEMORY1 encountered, unable to insert a proper value in the 2da!"},
      {"2DAMEMORY in a HACK value", Installer("[HACKList]\n1=script.ncs\n[script.ncs]\n8=2DAMEMORY2\n"), kErrors,
       "Invalid offset(8) or value(2DAMEMORY2) modifier for file script.ncs. Skipping..."},
      {"2DAMEMORY in a cell",
       Installer("[2DAList]\n1=table.2da\n[table.2da]\nChangeRow0=c\n[c]\nRowIndex=1\nvalue=2DAMEMORY3\n"), kErrors,
       "Invalid memory token 2DAMEMORY3 encountered"},
      {"StrRef token without a TLK list", Installer("[GFFList]\n1=hero.utc\n[hero.utc]\nName(strref)=StrRef5\n"),
       kWarnings, "Encountered StrRef token \"StrRef5\" in modifier list that was not present in the TLKList!"},
  });
}

TEST_F(BadInputTest, MissingAndUnreadableGameFiles) {
  const std::string tlkList = "[TLKList]\nStrRef1=0\n";
  // The oversized talk table is made with resize_file, which extends the file with zeros that need
  // little real disk space on common file systems. The picked file is the one case here built on
  // kPatcher, since it names its table with --pick.
  CheckAll({
      {"no talk table in the game folder", Installer("[2DAList]\n1=table.2da\n"), kFailed,
       "Error! Invalid game folder specified, dialog.tlk file not found! (GEN-7)",
       [](const testsupport::TempFolder& t) { fs::remove(t.Path() / "game/dialog.tlk"); }},
      {"talk table is a folder", Installer(tlkList), kFailed,
       "Error! Invalid game folder specified, dialog.tlk file not found! (GEN-7)",
       [](const testsupport::TempFolder& t) {
         // A folder cannot take the name while the file still has it.
         fs::remove(t.Path() / "game/dialog.tlk");
         t.MakeFolder("game/dialog.tlk");
       }},
      {"no second talk table", Installer(tlkList), kFailed,
       "Error! Unable to locate file to patch, \"dialogf.tlk\" file not found! (GEN-8)",
       [](const testsupport::TempFolder& t) {
         // A mod with appendf.tlk makes the run look for dialogf.tlk in the game folder, and
         // BuildFolders never writes one there.
         t.Write("prog/kestrundata/appendf.tlk", TlkBuilder().Add("Nouvelle ligne").Build());
       }},
      {"table found nowhere", Installer("[2DAList]\n1=absent.2da\n"), kFailed,
       "Error! Unable to locate file to patch, \"absent.2da\" file not found! (GEN-9)"},
      {"talk table too large to read", Installer(tlkList), kFailed, "Cannot open file",
       [](const testsupport::TempFolder& t) { fs::resize_file(t.Path() / "game/dialog.tlk", 600u * 1024u * 1024u); }},
      {"picked file does not exist",
       kPatcher + std::string("[2DAList]\n1=table.2da\n"),
       kFailed,
       "set to be patched does not exist! (GEN-5)",
       nullptr,
       {"--pick", "table.2da=/nonexistent/table.2da"}},
      {"folder in the place of a table the mod brings", Installer("[2DAList]\n1=fresh.2da\n"), kFailed,
       "Unable to replace file",
       [](const testsupport::TempFolder& t) {
         t.Write("prog/kestrundata/fresh.2da", Table());
         // The inner folder keeps fresh.2da from being empty, so it cannot be cleared away with a
         // plain rmdir either.
         t.MakeFolder("game/override/fresh.2da/inside");
       }},
  });
}

TEST_F(BadInputTest, DamagedGameFiles) {
  // Both lists are valid for the healthy files (value 10 becomes 1, Hp 7 becomes 9), so a failure
  // in these cases comes from the damage and not from the instructions.
  const std::string tableList = "[2DAList]\n1=table.2da\n[table.2da]\nChangeRow0=c\n[c]\nRowIndex=0\nvalue=1\n";
  const std::string heroList = "[GFFList]\n1=hero.utc\n[hero.utc]\nHp=9\n";
  auto damage = [](const std::string& file, std::function<std::string(std::string)> change) {
    // Everything is captured by value because the returned function is stored in the Case and runs
    // long after damage() has returned. The bytes it reads are the healthy ones BuildFolders has
    // just written.
    return [file, change](const testsupport::TempFolder& t) { t.Write(file, change(t.Read(file))); };
  };
  // substr returns the whole text when keep is not below its length, so keep must be smaller than
  // the file for anything to be cut.
  auto cut = [](size_t keep) { return [keep](std::string bytes) { return bytes.substr(0, keep); }; };
  GffBuilder cycle("UTC ");
  // Struct 0 is the root, so Self leads back to the struct that holds it. A loader that simply
  // followed it would never come to an end.
  cycle.Root().Int("Hp", 1).StructRef("Self", 0);
  // The changed versions are as long as what they replace, 4 bytes in the talk table and 8 in the
  // table, so all offsets behind them still hold and only the header is wrong. Where a cut may be
  // noticed at different points, the case looks for the start of the code alone, such as "(GFF-".
  CheckAll({
      {"talk table cut short", Installer("[TLKList]\nStrRef1=0\n"), kFailed, "(TLK)",
       damage("game/dialog.tlk", cut(30))},
      {"talk table of another version", Installer("[TLKList]\nStrRef1=0\n"), kFailed, "(TLK)",
       damage("game/dialog.tlk", [](std::string b) { return b.replace(4, 4, "V3.1"); })},
      {"mod's talk table cut short", Installer("[TLKList]\nStrRef1=0\n"), kFailed, "(TLK)",
       damage("prog/kestrundata/append.tlk", cut(20))},
      {"text-form table", Installer(tableList), kFailed, "(2DA-1)",
       damage("game/override/table.2da", [](std::string) { return std::string("2DA V2.0\n\n name\n0 a\n"); })},
      {"table with another signature", Installer(tableList), kFailed, "(2DA-2)",
       damage("game/override/table.2da", [](std::string b) { return b.replace(0, 8, "2DA V9.z"); })},
      {"table cut short", Installer(tableList), kFailed, "(2DA-", damage("game/override/table.2da", cut(40))},
      {"GFF file cut short", Installer(heroList), kFailed, "(GFF-", damage("game/override/hero.utc", cut(70))},
      {"GFF file whose struct holds itself", Installer(heroList), kFailed, "(GFF-",
       damage("game/override/hero.utc", [bytes = cycle.Bytes()](std::string) { return bytes; })},
  });
}

// Sets or clears the immutable attribute, which even the superuser cannot write through. False when
// the file system or the process's privileges do not offer it.
bool SetImmutable(const fs::path& folder, bool on) {
  // O_DIRECTORY makes a path that is no folder fail here, and read access is enough for both calls
  // below.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The set call replaces the whole set of flags, so the present ones are read first and only the
  // immutable bit is changed.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

TEST_F(BadInputTest, FoldersThatCannotBeWritten) {
  const std::string tableList = "[2DAList]\n1=table.2da\n[table.2da]\nChangeRow0=c\n[c]\nRowIndex=0\nvalue=1\n";
  // Tests run as the superuser, who writes through permissions: a file where a folder must be stands for
  // a folder that refuses writes.
  CheckAll({
      {"override is a file", Installer("[2DAList]\n1=fresh.2da\n"), kFailed,
       "Cannot create file " + (Game() / "override/fresh.2da").string() + ": Not a directory",
       [](const testsupport::TempFolder& t) {
         // The mod has to bring the table itself, because turning override into a file takes the
         // game's tables away. The expected "Not a directory" is the system's text for ENOTDIR,
         // which the superuser gets as well.
         t.Write("prog/kestrundata/fresh.2da", Table());
         fs::remove_all(t.Path() / "game/override");
         t.Write("game/override", "a file");
       }},
      {"backup folder is a file", Installer("[TLKList]\nStrRef1=0\n"), kFailed,
       "Cannot create file " + (Prog() / "backup/dialog.tlk").string() + ": Not a directory",
       [](const testsupport::TempFolder& t) { t.Write("prog/backup", "a file"); }},
      {"install destination is a file", Installer("[InstallList]\nfiles=movies\n[files]\n1=plain.txt\n"), kErrors,
       "Invalid install location \"movies\" encountered! Skipping...",
       [](const testsupport::TempFolder& t) { t.Write("game/movies", "a file"); }},
  });
}

TEST_F(BadInputTest, FoldersAndFilesLeadingOutOfTheirPlace) {
  const auto linkTo = [](const std::string& link) {
    return [link](const testsupport::TempFolder& t) {
      // The target lies beside prog and game but inside the temporary folder, so it is out of
      // bounds for the run and still covered by Snapshot.
      t.MakeFolder("outside");
      // Creating the link fails if the name is taken. override exists with its files, while
      // prog/backup does not exist yet, and then this does nothing.
      fs::remove_all(t.Path() / link);
      fs::create_directory_symlink(t.Path() / "outside", t.Path() / link);
    };
  };
  CheckAll({
      {"backup folder leads out", Installer("[TLKList]\nStrRef1=0\n"), kFailed,
       "leads out of the program folder, unable to keep backup copies! (GEN-12)", linkTo("prog/backup")},
      {"override folder leads out", Installer("[2DAList]\n1=table.2da\n"), kErrors,
       "leads out of the game folder, skipping table.2da...", linkTo("game/override")},
      {"mod's file leads out", Installer("[InstallList]\nfiles=.\\\n[files]\n1=plain.txt\n"), kErrors,
       "leads out of the kestrundata folder, skipping plain.txt...",
       [](const testsupport::TempFolder& t) {
         // The text differs from the "plain" of the mod's own file, and the link to it takes that
         // file's name in the mod folder.
         t.Write("outside/plain.txt", "private");
         fs::remove(t.Path() / "prog/kestrundata/plain.txt");
         fs::create_symlink(t.Path() / "outside/plain.txt", t.Path() / "prog/kestrundata/plain.txt");
       }},
  });
  // Each case rebuilds the game folder, so this looks at the result of the last one only; the case
  // with the linked plain.txt must stay at the end of the list.
  EXPECT_FALSE(tmp.Exists("game/plain.txt"));
}

TEST_F(BadInputTest, ReadOnlyOverrideFolder) {
  // The attribute is tried on a spare folder first, so the test is skipped before the game folders
  // are even built when it cannot be set.
  tmp.MakeFolder("probe");
  if (!SetImmutable(tmp.Path() / "probe", true)) {
    GTEST_SKIP() << "the immutable attribute (the one read-only mark the superuser cannot write through) is not "
                    "available here";
  }
  // An immutable folder cannot be deleted, not even when empty, so the probe is unlocked before
  // the temporary folder is cleaned up.
  SetImmutable(tmp.Path() / "probe", false);
  // The destructor unlocks override however the test ends, also after a failed check. The object
  // is made before the folder is locked; if locking never happens, clearing the flag changes
  // nothing.
  struct Unlock {
    fs::path folder;
    ~Unlock() { SetImmutable(folder, false); }
  } unlock{Game() / "override"};
  // An immutable folder accepts no new, renamed or deleted entries, and the superuser gets EPERM
  // too, hence "Operation not permitted".
  Check({"read-only override",
         Installer("[2DAList]\n1=table.2da\n[table.2da]\nChangeRow0=c\n[c]\nRowIndex=0\nvalue=1\n"), kFailed,
         "Cannot create file " + (Game() / "override/table.2da").string() + ": Operation not permitted",
         [](const testsupport::TempFolder& t) { ASSERT_TRUE(SetImmutable(t.Path() / "game/override", true)); }});
  EXPECT_EQ(tmp.Read("game/override/table.2da"), Table());
  EXPECT_EQ(tmp.Read("prog/backup/table.2da"), Table()) << "the backup is written before the table is replaced";
}

// A full disk: every write beyond a size fails part-way (the process's file size limit), so the new
// talk table cannot be written. The run ends with the system's reason and the old table intact, its
// backup (when backups are on) the old table too.
TEST_F(BadInputTest, WriteFailurePartWay) {
  // Both rounds use the same folders. BuildFolders deletes prog, so the backup of the first round
  // cannot be mistaken for one made in the second.
  for (const char* backups : {"1", "0"}) {
    SCOPED_TRACE(std::string("BackupFiles=") + backups);
    TlkBuilder large;
    // The 4000 lines hold 206890 characters in all, more than three times the 65536 bytes allowed
    // below, so rewriting the table is bound to hit the limit.
    for (int i = 0; i < 4000; ++i) large.Add("A line long enough to make the talk table large " + std::to_string(i));
    const Case c{"full disk", Installer(std::string("BackupFiles=") + backups + "\n[TLKList]\nStrRef1=0\n"), kFailed,
                 "File too large"};
    BuildFolders(c);
    // The large table goes in after BuildFolders and before the snapshot, so it counts as the
    // state that must survive.
    tmp.Write("game/dialog.tlk", large.Build());
    const std::map<fs::path, std::string> before = Snapshot();
    testsupport::ChildOptions options;
    options.outputFile = tmp.Path() / "out.txt";
    // The limit holds for a whole process, so the program runs as a child here; in-process, as in
    // Check, it would bind the test's own writes too.
    options.fileSizeLimit = 64 * 1024;
    const testsupport::ChildEnd end = testsupport::RunChild(KESTRUN_CLI_PATH, Arguments(c), options);
    const std::string printed = tmp.Read("out.txt");
    // Writing past the limit raises SIGXFSZ, which ends a process by default. Only if that signal
    // does not kill the program does the write return EFBIG, whose text is "File too large".
    EXPECT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.status, kFailed) << printed;
    EXPECT_NE(printed.find("Unable to write file"), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    fs::remove(tmp.Path() / "out.txt");
    ExpectNoFileHalfWritten(before);
    EXPECT_EQ(tmp.Read("game/dialog.tlk"), large.Build());
    // A backup is a second name of the player's table, which needs no write: it holds the original.
    if (std::string(backups) == "1") {
      EXPECT_EQ(tmp.Read("prog/backup/dialog.tlk"), large.Build());
    } else {
      EXPECT_FALSE(tmp.Exists("prog/backup/dialog.tlk"));
    }
  }
}

// Each file and folder below `root` by its path: a file's bytes, a folder "<folder>". The lock files and the
// program's own state are left out: only what the player's game holds counts.
std::map<std::string, std::string> GameContent(const fs::path& root) {
  std::map<std::string, std::string> content;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    // The test is on the start of the path relative to root, so it drops a top-level entry with
    // this prefix and everything below it, but keeps the same name deeper down, as in
    // override/.kestrun.
    if (relative.rfind(".kestrun", 0) == 0) continue;
    content[relative] = entry.is_directory() ? "<folder>" : testsupport::ReadFileBytes(entry.path());
  }
  return content;
}

// Installs the mod of `work`/prog into `work`/game on a file system of its own (a small tmpfs in a private
// mount namespace, so that deleting a file frees space for another), fills the disk up to `freeBytes`, and
// uninstalls. Writes "install-status", "uninstall-status", their printed lines and "game-after" in `work`.
constexpr const char* kFullDiskScript = R"(set -e
work=$1; cli=$2; free=$3; disk=$work/disk
mount -t tmpfs -o size=4m tmpfs "$disk"
cp -a "$work/prog" "$work/game" "$disk/"
set +e
"$cli" install --program-folder "$disk/prog" --game-folder "$disk/game" --yes --color never > "$work/install.txt" 2>&1
echo $? > "$work/install-status"
cat /dev/zero > "$disk/filler" 2> /dev/null
truncate -s "-$free" "$disk/filler"
"$cli" uninstall --program-folder "$disk/prog" --game-folder "$disk/game" > "$work/uninstall.txt" 2>&1
echo $? > "$work/uninstall-status"
rm -f "$disk/filler"
cp -a "$disk/game" "$work/game-after"
)";

// A full disk shared by the program folder and the game folder: the first uninstall puts back every file. The
// files the mod added are deleted before anything is restored, and a restoration that finds no room (it needs
// room for the whole file beside the one it replaces) is tried again once another restoration has freed some.
TEST(FullDisk, OneUninstallPutsBackEveryFile) {
  // The probe mounts inside a mount namespace of its own, which vanishes with the shell, so /mnt
  // outside is untouched. A missing unshare command gives a non-zero status as well and skips the
  // test.
  if (std::system("unshare --user --map-root-user --mount sh -c 'mount -t tmpfs tmpfs /mnt' > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "a file system of the test's own cannot be mounted here (unshare, user namespaces)";
  }
  // In the last case the three deletions free 96 KiB. That is too little for the talk table, but
  // the player's 64 KiB image fits, and putting it back releases the mod's 384 KiB image, after
  // which the table has room.
  const struct {
    const char* name;
    int addedSize;    // each of the three files the mod adds
    int modImageSize; // the mod's townsfolk.tga, replacing the player's of 64 KiB
    int freeBytes;    // left free once the mod is in
  } cases[] = {
      {.name = "the deletions free the room", .addedSize = 128 * 1024, .modImageSize = 64 * 1024, .freeBytes = 0},
      {.name = "a little room left", .addedSize = 128 * 1024, .modImageSize = 64 * 1024, .freeBytes = 8 * 1024},
      {.name = "room for the small restoration only",
       .addedSize = 128 * 1024,
       .modImageSize = 64 * 1024,
       .freeBytes = 100 * 1024},
      {.name = "a smaller file restored first frees the room for the talk table",
       .addedSize = 32 * 1024,
       .modImageSize = 384 * 1024,
       .freeBytes = 0},
  };
  TlkBuilder talkTable;
  // The text of these lines alone is 94890 bytes, with a record for each line on top, so the table
  // needs more than the 100 KiB left free in the third case, while the 64 KiB image fits.
  for (int i = 0; i < 2000; ++i) talkTable.Add("A line of the game's own talk table, number " + std::to_string(i));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::TempFolder work;
    work.Write("game/dialog.tlk", talkTable.Build());
    // Each file is filled with a letter of its own: p for the player's image, m for the mod's, and
    // a to c for the added ones. A file restored from the wrong source therefore shows in the
    // comparison.
    work.Write("game/override/townsfolk.tga", std::string(64 * 1024, 'p'));
    work.Write("prog/kestrundata/append.tlk", TlkBuilder().Add("The mod's line").Build());
    work.Write("prog/kestrundata/townsfolk.tga", std::string(static_cast<size_t>(c.modImageSize), 'm'));
    // The text ends inside [install_override], and the loop below continues that section with
    // File0=added0.tga and so on. A new section must not be added before the loop is done.
    std::string ini = Installer(
        "[TLKList]\nStrRef1=0\n[InstallList]\ninstall_override=override\n"
        "[install_override]\nReplace0=townsfolk.tga\n");
    for (int i = 0; i < 3; ++i) {
      const std::string name = "added" + std::to_string(i) + ".tga";
      work.Write("prog/kestrundata/" + name, std::string(static_cast<size_t>(c.addedSize), static_cast<char>('a' + i)));
      ini += "File" + std::to_string(i) + "=" + name + "\n";
    }
    work.Write("prog/kestrundata/changes.ini", ini);
    work.Write("prog/kestrundata/info.rtf", "{\\rtf1 A mod.}");
    // The script mounts its tmpfs here and does not create the folder itself.
    work.MakeFolder("disk");
    // The script works on a copy in the tmpfs, so work/game stays as it is and the outcome arrives
    // as game-after.
    const std::map<std::string, std::string> before = GameContent(work.Path() / "game");
    testsupport::WriteShellScript(work.Path() / "full-disk.sh", kFullDiskScript);

    // The three arguments behind the script's path become its $1 to $3: the work folder, the
    // program and the number of bytes to leave free.
    const testsupport::ChildEnd end =
        testsupport::RunChild("/usr/bin/env", {"unshare", "--user", "--map-root-user", "--mount", "sh",
                                               (work.Path() / "full-disk.sh").string(), work.Path().string(),
                                               KESTRUN_CLI_PATH, std::to_string(c.freeBytes)});
    // The script's own status covers only the mount, the first copy and the last copy. The
    // statuses of install and uninstall go to files, because set -e is off by then.
    ASSERT_TRUE(end.exited && end.status == 0) << "the script ended with " << end.status;
    // Without a complete install the uninstall would prove nothing, so this ends the test,
    // including the cases still to come.
    ASSERT_EQ(work.Read("install-status"), "0\n") << work.Read("install.txt");
    EXPECT_EQ(work.Read("uninstall-status"), "0\n") << work.Read("uninstall.txt");
    // Comparing inside EXPECT_TRUE keeps the maps, which hold whole files, out of the failure
    // message; the uninstaller's output is printed instead.
    EXPECT_TRUE(GameContent(work.Path() / "game-after") == before) << work.Read("uninstall.txt");
  }
}

} // namespace
