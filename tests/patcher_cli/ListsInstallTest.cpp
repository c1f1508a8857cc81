/*
 * Builds a small game and a mod in a temporary folder, runs the real kestrun-cli on them as a
 * child process, and compares the files on disk afterwards. The same builder functions make both
 * the input files and the expected ones, so a byte comparison also proves that parts the mod does
 * not name came through unchanged. The string numbers tie the lists together: those given out
 * while the talk table grows must turn up in the GFF files and the script.
 */
#include "tests/support/GffBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>

namespace {

using testsupport::GffBuilder;
using testsupport::GffSub;
using testsupport::TlkBuilder;

// The shell command is one string, so each path is wrapped in single quotes. A quote inside closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Hero(int32_t hp, uint32_t nameStrRef) {
  GffBuilder gff("UTC ");
  gff.Root().Int("Hp", hp).LocString("Name", nameStrRef, {GffSub{0, "Hero"}});
  return gff.Bytes();
}

std::string Item(uint32_t nameStrRef, const std::string& tag) {
  GffBuilder gff("UTI ");
  gff.Root().LocString("LocName", nameStrRef).ExoString("Tag", tag);
  gff.Root().List("Properties").Add().Word("Kind", 1);
  return gff.Bytes();
}

// A compiled script: a header, then two 4-byte slots at offsets 8 and 12 the mod fills in.
std::string Script() { return std::string("SCRIPT01", 8) + std::string(8, '\xEE') + "rest of the code"; }

// A set, because directory_iterator gives entries in no fixed order. It does not descend into
// subfolders, and it throws when the folder is missing.
std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class ListsInstallTest : public testsupport::TempFolderTest {};

// One mod that appends strings and uses their new numbers in a GFF file and in a script, then
// installs plain files: every file the run changes is checked byte for byte.
TEST_F(ListsInstallTest, StrRefsAppendedInTheRunReachGffFilesAndScriptsAndPlainFilesAreInstalled) {
  const std::string talkTable = TlkBuilder().Add("Old line").Add("Another").Build();
  tmp.Write("game/dialog.tlk", talkTable);
  tmp.Write("game/Override/hero.utc", Hero(7, 0xFFFFFFFF));
  tmp.Write("game/modnotes.txt", "notes of the previous version");

  // StrRefN=M ties a token to entry M of append.tlk, and the later sections use the token in place
  // of a number. The lower-case strref1 must be recognised as StrRef1, and ".\" stands for the
  // game folder itself.
  tmp.Write("prog/kestrundata/changes.ini",
            "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\n"
            "[TLKList]\nStrRef1=0\nStrRef2=1\nStrRef3=2\n"
            "[GFFList]\n1=hero.utc\n2=mod_item.uti\n"
            "[hero.utc]\nHp=12\nName(strref)=StrRef3\n"
            "[mod_item.uti]\nLocName(strref)=strref1\nTag=ModItem\n"
            "[HACKList]\n1=mod_start.ncs\n"
            "[mod_start.ncs]\n8=StrRef3\n12=StrRef2\n"
            "[InstallList]\ntextures=override\nnotes=.\\\n"
            "[textures]\nFile1=mod_item.tga\n"
            "[notes]\nReplace1=modnotes.txt\n");
  tmp.Write("prog/kestrundata/info.rtf", "{\\rtf1 A mod that uses every list.}");
  // Entry 1 repeats a string the game already has at 0, so it takes no new number. That is why
  // entry 2 gets 3 and not 4.
  tmp.Write("prog/kestrundata/append.tlk", TlkBuilder().Add("Brand new line").Add("Old line").Add("Second").Build());
  tmp.Write("prog/kestrundata/mod_item.uti", Item(0xFFFFFFFF, "placeholder"));
  tmp.Write("prog/kestrundata/mod_start.ncs", Script());
  tmp.Write("prog/kestrundata/mod_item.tga", "TGA bytes");
  tmp.Write("prog/kestrundata/modnotes.txt", "notes of this version");

  const std::string out = tmp.Text() + "out.txt";
  // With /dev/null as input a prompt would meet end of file instead of hanging the test, and
  // without colour codes the output can be searched as plain text.
  const std::string command = Quoted(KESTRUN_CLI_PATH) + " install --program-folder " + Quoted(tmp.Text() + "prog") +
                              " --game-folder " + Quoted(tmp.Text() + "game") + " --color never < /dev/null > " +
                              Quoted(out) + " 2>&1";
  // std::system returns a wait status, not the exit code, so WIFEXITED has to hold before
  // WEXITSTATUS means anything.
  const int raw = std::system(command.c_str());
  const std::string printed = tmp.Read("out.txt");
  ASSERT_TRUE(WIFEXITED(raw)) << printed;
  EXPECT_EQ(WEXITSTATUS(raw), 0) << printed;
  EXPECT_NE(printed.find(" [STATUS] \tDone. All changes have been applied.\n"), std::string::npos) << printed;

  // Entry 0 became StrRef 2, entry 1 already was StrRef 0, entry 2 became StrRef 3.
  EXPECT_EQ(tmp.Read("game/dialog.tlk"),
            TlkBuilder().Add("Old line").Add("Another").Add("Brand new line").Add("Second").Build());
  EXPECT_EQ(tmp.Read("game/Override/hero.utc"), Hero(12, 3));
  EXPECT_EQ(tmp.Read("game/Override/mod_item.uti"), Item(2, "ModItem"));
  std::string script = Script();
  // The length 8 is needed because the literal starts with a zero byte. Both numbers are
  // big-endian: StrRef3 gives 3 at offset 8, StrRef2 gives 0 at offset 12.
  script.replace(8, 8, std::string("\x00\x00\x00\x03\x00\x00\x00\x00", 8));
  EXPECT_EQ(tmp.Read("game/Override/mod_start.ncs"), script);
  EXPECT_EQ(tmp.Read("game/Override/mod_item.tga"), "TGA bytes");
  EXPECT_EQ(tmp.Read("game/modnotes.txt"), "notes of this version");
  EXPECT_EQ(NamesIn(tmp.Path() / "game/Override"),
            (std::set<std::string>{"hero.utc", "mod_item.uti", "mod_start.ncs", "mod_item.tga"}))
      << "found in the existing override folder whatever its letter case";

  // Only what the player had is backed up, as it was before the run.
  EXPECT_EQ(NamesIn(tmp.Path() / "prog/backup"), (std::set<std::string>{"dialog.tlk", "hero.utc", "modnotes.txt"}));
  EXPECT_EQ(tmp.Read("prog/backup/dialog.tlk"), talkTable);
  EXPECT_EQ(tmp.Read("prog/backup/hero.utc"), Hero(7, 0xFFFFFFFF));
  EXPECT_EQ(tmp.Read("prog/backup/modnotes.txt"), "notes of the previous version");
  // The mod's own files must keep their placeholders; only the copies in the game are patched.
  EXPECT_EQ(tmp.Read("prog/kestrundata/mod_item.uti"), Item(0xFFFFFFFF, "placeholder"));
  EXPECT_EQ(tmp.Read("prog/kestrundata/mod_start.ncs"), Script());
}

} // namespace
