/*
 * Tests how an instruction file is recognised as early or extended form, which of its sections no
 * list reaches, and what the form changes in a run. The first tests need nothing but parsed text.
 * The fixture further down runs the installer over a small game folder, then reads the log and the
 * saved creature file, so its helpers make sense only after RunInstaller. The form is switched
 * there by a single line, LookupGameFolder=0, with the lists left as they are.
 */
#include "patcher/instructions/InstructionForm.h"

#include "patcher/formats/UGFFHandler.h"
#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TlkBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using enginetest::EngineTest;
using enginetest::Install;
using enginetest::Warning;
using testsupport::GffBuilder;
using testsupport::TlkBuilder;

// A key counts by being there, not by its value: lookupgamefolder=0 is enough, in lower case too.
// For [InstallList] the value decides, and an archive is recognised with either slash, in any
// letter case and with a backslash at its end. Tag=x.mod in a GFF section stays plain data.
TEST(InstructionForm, TheExtendedFormIsToldByAnyOfItsKeysAndNothingElse) {
  const struct {
    const char* name;
    std::string ini;
    bool extended;
  } cases[] = {
      {.name = "empty", .ini = "", .extended = false},
      {.name = "every early list",
       .ini = "[Settings]\nInstallerMode=1\n[TLKList]\nStrRef0=0\n[2DAList]\nT=a.2da\n[GFFList]\nF=a.utc\n"
              "[a.utc]\nTag=x\n[HACKList]\nH=a.ncs\n[InstallList]\ninstall_folder0=override\n",
       .extended = false},
      {.name = "a GFF key naming an archive only as a value",
       .ini = "[GFFList]\nF=a.utc\n[a.utc]\nTag=x.mod\n",
       .extended = false},
      {.name = "LookupGameFolder", .ini = "[Settings]\nlookupgamefolder=0\n", .extended = true},
      {.name = "LookupGameNumber", .ini = "[Settings]\nLookupGameNumber=1\n", .extended = true},
      {.name = "SaveProcessedScripts", .ini = "[Settings]\nSaveProcessedScripts=0\n", .extended = true},
      {.name = "CompileList", .ini = "[CompileList]\nFile0=a.nss\n", .extended = true},
      {.name = "SSFList", .ini = "[SSFList]\nFile0=a.ssf\n", .extended = true},
      {.name = "TLK replacement", .ini = "[TLKList]\nStrRef0=0\nReplace0=1\n", .extended = true},
      {.name = "!Destination", .ini = "[GFFList]\nF=a.utc\n[a.utc]\n!Destination=modules\\x.mod\n", .extended = true},
      {.name = "!Filename", .ini = "[GFFList]\nF=a.utc\n[a.utc]\n!Filename=b.utc\n", .extended = true},
      {.name = "!ReplaceFile", .ini = "[GFFList]\nF=a.utc\n[a.utc]\n!ReplaceFile=1\n", .extended = true},
      {.name = "AddField", .ini = "[GFFList]\nF=a.utc\n[a.utc]\nAddField0=new\n", .extended = true},
      {.name = "archive destination", .ini = "[InstallList]\ninstall_folder0=Modules/x.MOD\n", .extended = true},
      {.name = "save destination", .ini = "[InstallList]\ninstall_folder0=saves\\x.sav\\\n", .extended = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kestrun::IsExtendedForm(common::IniFile::Parse(c.ini)), c.extended);
  }
}

// Whether a name is followed depends on the key that holds it: AddRow0=row and AddField0=one lead
// to a section, Tag=row and StrRef0=zero do not. In [InstallList] the key names the section, not
// the value, so i=override uses [i] and leaves [override] unused. Since [two] names itself, the
// search must not enter a section twice. Unused names are expected in file order and in their own
// letter case.
TEST(InstructionForm, UnusedSectionsAreThoseNoListNamesAtAnyDepth) {
  const struct {
    const char* name;
    std::string ini;
    std::vector<std::string> unused;
  } cases[] = {
      {.name = "the lists themselves",
       .ini = "[Settings]\na=1\n[TLKList]\na=1\n[2DAList]\n[GFFList]\n[HACKList]\n[InstallList]\n[CompileList]\n["
              "SSFList]\n",
       .unused = {}},
      {.name = "named by lists, in any letter case",
       .ini = "[2DAList]\nT=a.2da\n[A.2DA]\nAddRow0=row\n[row]\nx=1\n[HACKList]\nH=s.ncs\n[s.ncs]\n1=2\n"
              "[InstallList]\ni=override\n[i]\nFile0=a\n[TLKList]\nReplace0=f.tlk\n[f.tlk]\n1=2\n[SSFList]\n"
              "File0=x.ssf\n[x.ssf]\nDeath=1\n[CompileList]\nFile0=k.nss\n[k.nss]\n!Destination=override\n",
       .unused = {}},
      {.name = "added fields three deep, one naming itself",
       .ini = "[GFFList]\nF=label\n[label]\nAddField0=one\n[one]\nAddField0=two\n[two]\nAddField0=three\n"
              "AddField1=two\n[three]\nLabel=x\n",
       .unused = {}},
      {.name = "what nothing names",
       .ini = "[Settings]\n[Frobnicate]\nx=1\n[GFFList]\nF=a.utc\n[a.utc]\nTag=row\n[row]\nx=1\n[TLKList]\n"
              "StrRef0=zero\n[zero]\nx=1\n[InstallList]\ni=override\n[override]\nx=1\n",
       .unused = {"Frobnicate", "row", "zero", "override"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kestrun::UnusedSections(common::IniFile::Parse(c.ini)), c.unused);
  }
}

// The sections added fields name are followed without recursion: a published mod's file of any
// depth is read to its end rather than ending the program.
TEST(InstructionForm, AddedFieldsNestedAHundredThousandDeepAreAllUsed) {
  std::string text = "[GFFList]\nF=f.utc\n[f.utc]\nAddField0=s0\n";
  // Section s0 names s1 and so on up to s99999, which names s100000; that one has no section, so
  // the chain ends on a name that leads nowhere.
  for (int i = 0; i < 100000; ++i) text += "[s" + std::to_string(i) + "]\nAddField0=s" + std::to_string(i + 1) + "\n";
  // One section outside the chain shows that the search still tells used from unused after such a
  // depth; an empty result would prove less.
  text += "[left]\nx=1\n";
  EXPECT_EQ(kestrun::UnusedSections(common::IniFile::Parse(text)), std::vector<std::string>{"left"});
}

class ExtendedFormRunTest : public EngineTest {
protected:
  // Writes the creature afresh on each call, so a second run in the same test starts again from Hp
  // 7 and not from what the first run saved. The settings go before the lists because the lists
  // open with a header of their own.
  void RunInstaller(const std::string& settings, const std::string& lists) {
    WriteGame("dialog.tlk", TlkBuilder().Add("A").Build());
    GffBuilder creature("UTC ");
    creature.Root().Int("Hp", 7).ExoString("Tag", "tom").ResRef("Script", "old_script");
    WriteGame("override/c.utc", creature.Bytes());
    WriteData("readme.txt", "read me");
    NewInstaller(settings + lists).Run();
  }

  // Gives the index of the first such line, or the number of lines if it was not shown, so an
  // absent line compares as later than any shown one.
  size_t PositionOf(const std::string& line) const {
    const std::vector<std::string> shown = Shown();
    return static_cast<size_t>(std::find(shown.begin(), shown.end(), line) - shown.begin());
  }

  // The field belongs to saved_, which the next call loads anew, so use the pointer at once and do
  // not keep it.
  const kestrun::TGFF_Field* FieldOfSavedCreature(const std::string& path) {
    saved_.LoadFromFile(Game() + "override/c.utc");
    return saved_.FindField(path);
  }

private:
  // A member rather than a local, so that the field handed out outlives the call that found it.
  kestrun::TGFFFileHandler saved_;
};

// Tag, Script and the first Hp are blank: a text, a ResRef and a number. [GFFList] stands before
// [InstallList], so installing first cannot come from the order of the file.
constexpr const char* kLists =
    "[GFFList]\nF=c.utc\n[c.utc]\nTag=\nScript=\nHp=\nHp=9\n"
    "[InstallList]\ninstall_folder0=.\\\n[install_folder0]\nFile0=readme.txt\n";

// Published mods install their files (module archives among them) before patching them, and empty
// a text or ResRef field by giving its path no value; an early-form file keeps its order and its
// warnings.
TEST_F(ExtendedFormRunTest, InstallsBeforePatchingAndAnEmptyValueClearsATextField) {
  RunInstaller("LookupGameFolder=0\n", std::string(kLists) + "[Frobnicate]\nx=1\n");
  EXPECT_TRUE(WasShown(Warning("Ignoring section [Frobnicate]: no list of the instruction file uses it.")));
  EXPECT_LT(PositionOf(Install("Installing unmodified files...")),
            PositionOf(Install("Modifying GFF format files...")));
  EXPECT_EQ(FieldOfSavedCreature("Tag")->As<kestrun::TGFF_CExoString>()->Chars, "");
  EXPECT_EQ(FieldOfSavedCreature("Script")->As<kestrun::TGFF_CResRef>()->Chars, "");
  // A number has no empty form, so a blank Hp is still skipped with the warning.
  EXPECT_TRUE(WasShown(Warning("Blank value encountered for GFF field label Hp, skipping...")));
  EXPECT_FALSE(WasShown(Warning("Blank value encountered for GFF field label Tag, skipping...")));
}

TEST_F(ExtendedFormRunTest, AnEarlyFormFileKeepsItsOrderAndItsBlankValueWarnings) {
  // The same lists as in the test above without the extended-form setting, so each difference in
  // the result comes from the form.
  RunInstaller("", std::string(kLists) + "[Frobnicate]\nx=1\n");
  EXPECT_FALSE(WasShown(Warning("Ignoring section [Frobnicate]: no list of the instruction file uses it.")));
  EXPECT_GT(PositionOf(Install("Installing unmodified files...")),
            PositionOf(Install("Modifying GFF format files...")));
  EXPECT_EQ(FieldOfSavedCreature("Tag")->As<kestrun::TGFF_CExoString>()->Chars, "tom");
  EXPECT_TRUE(WasShown(Warning("Blank value encountered for GFF field label Tag, skipping...")));
}

// A ResRef longer than 16 characters would name another resource once cut: the extended form leaves
// the file as it was, with the handler's code 8 message; the early form cuts it.
TEST_F(ExtendedFormRunTest, AResRefLongerThanSixteenSkipsTheFileInTheExtendedFormOnly) {
  // Hp stands before the faulty Script, so Hp still being 7 after the extended run shows that none
  // of the file's changes are saved once one value fails.
  const std::string lists = "[GFFList]\nF=c.utc\n[c.utc]\nHp=9\nScript=A_Script_Of_20_Chars\n";
  RunInstaller("LookupGameFolder=0\n", lists);
  EXPECT_TRUE(WasShown(enginetest::Error(
      "Value \"A_Script_Of_20_Chars\" of field \"Script\" in c.utc: Error loading CResRef field, string is too "
      "long! (GFF-8) Skipping file...")));
  EXPECT_EQ(FieldOfSavedCreature("Hp")->As<kestrun::TGFF_SInt>()->Value, 7);
  EXPECT_EQ(FieldOfSavedCreature("Script")->As<kestrun::TGFF_CResRef>()->Chars, "old_script");

  RunInstaller("", lists);
  EXPECT_EQ(FieldOfSavedCreature("Hp")->As<kestrun::TGFF_SInt>()->Value, 9);
  // The first 16 of the 20 characters, in lower case.
  EXPECT_EQ(FieldOfSavedCreature("Script")->As<kestrun::TGFF_CResRef>()->Chars, "a_script_of_20_c");
}

} // namespace
