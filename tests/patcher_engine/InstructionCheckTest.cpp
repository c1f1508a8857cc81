/*
 * Runs kestrun::CheckInstructions over instruction text kept in memory and a temporary data
 * folder, and compares what it finds with lines of expected text. Each row of the big table holds
 * a text, the data files it needs and the findings it must give; the fixture writes the files,
 * parses the text, runs the check and turns each finding into one line. Lists are compared whole,
 * so a missing, extra, reworded or reordered finding fails the case. The last test is about order,
 * with its sections placed so that a check visiting them in another order would show.
 */
#include "patcher/engine/InstructionCheck.h"

#include "tests/support/GffBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;

// A finding as one line: "E" or "W", then where, then what.
std::string LineOf(const kestrun::TCheckFinding& finding) {
  // Any level but llError prints as W, so the tests tell errors from the rest and nothing finer.
  std::string line = finding.Level == kestrun::llError ? "E " : "W ";
  // A key is printed only behind its section. With section gem and key Label the line starts "W
  // [gem] Label: ", a finding about a whole section starts "W [GFFlists]: ", and one without a
  // section shows neither, even if it has a key.
  if (!finding.Section.empty()) line += "[" + finding.Section + "]" + (finding.Key.empty() ? "" : " " + finding.Key);
  return line + ": " + finding.Message;
}

// The lines every case's file starts with, so that only the case's own problem is found.
const std::string kStarts = "[Settings]\nFileExists=1\n";

// The rows name these fields in designated initializers, so the fields must stay in the order in
// which the rows name them.
struct CheckCase {
  const char* name;
  // Where a text starts with kStarts, whatever is added before the next header still falls under
  // [Settings]: LogLevl=4 and InstallerMode=1 get there that way. The case of a run that does not
  // start leaves kStarts out, as its FileExists=1 would remove the very problem the case is about.
  std::string ini;
  // File name to file content. The default lets a row leave it out, which gives an empty data
  // folder. The rows count on the lists being treated differently there: a table, GFF or sound
  // file absent from the folder draws no finding, while a script of [HACKList] or a file named by
  // a Replace key is an error.
  std::map<std::string, std::string> dataFiles = {};
  // The findings in the order they must come. An empty list is a demand too: the check must say
  // nothing about that text.
  std::vector<std::string> lines;
};

class InstructionCheckTest : public testsupport::TempFolderTest {
protected:
  // Does one case from files to findings. The files are written first because the check looks into
  // the folder while it runs. The expected lines in c are not used here; the caller does the
  // comparing.
  std::vector<std::string> Check(const CheckCase& c) {
    // The folder is a local of this call, so the files of one case are not offered to the next. It
    // has to outlive the check below.
    const testsupport::TempFolder data(tmp.Path());
    for (const auto& [name, bytes] : c.dataFiles) data.Write(name, bytes);
    std::vector<std::string> lines;
    for (const kestrun::TCheckFinding& finding :
         kestrun::CheckInstructions(common::IniFile::Parse(c.ini), data.Path())) {
      // The order is kept as the check returns it; sorting here would hide what
      // FindingsComeInTheOrderOfTheFile tests.
      lines.push_back(LineOf(finding));
    }
    return lines;
  }
};

// The column cost is what the misspelt cots must be matched with. One row puts this table into the
// data folder; the other rows that use weapons.2da leave it out and expect no finding about
// columns the table lacks.
const std::string kWeapons = TwoDABuilder().Columns({"label", "cost"}).Row("0", {"Dagger", "10"}).Build();

// Some rows are pairs that differ in one thing. ExclusiveColumn after the cells is reported in the
// early form, yet the same text with LookupGameNumber=1, which makes it the extended form, must
// give nothing. A missing reward.ncs is an error, yet one stored as Reward.NCS is found. When a
// rule changes, look at both halves of such a pair, since the silent half guards against false
// findings.
TEST_F(InstructionCheckTest, EachProblemOfABrokenFileIsOneLineNamingItsSectionAndKey) {
  // Worked values in the rows: 300 lies outside the 0 to 255 a Byte holds; DK_AKHA_GiveArmor has
  // 17 characters, one too many, so it is placed as DK_AKHA_GiveArmo; Name uses StrRef0, so
  // StrRef1 alone is called unused; 2DAMEMORY1 is read in [first] but stored in [second], whose
  // modifier comes later. In the row with the repeated key, [weapons.2da] is a bare header, and a
  // section without keys is expected to count as missing.
  const std::vector<CheckCase> cases = {
      {.name = "a section no list uses, near a list's name",
       .ini = kStarts + "[GFFlists]\nFile0=blade.uti\n",
       .lines = {"W [GFFlists]: no list uses this section; did you mean [GFFList]?"}},
      {.name = "a section no list uses, near a section a list names",
       .ini = kStarts + "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=add_blade\n[add_bade]\nlabel=Blade\n",
       .lines = {"W [weapons.2da] AddRow0: the section [add_blade] is missing: the modifier changes nothing",
                 "W [add_bade]: no list uses this section; did you mean [add_blade]?"}},
      {.name = "a setting no run reads",
       .ini = kStarts + "LogLevl=4\n",
       .lines = {"W [Settings] LogLevl: no run reads this setting; did you mean \"LogLevel\"?"}},
      {.name = "a key no field section knows",
       .ini = kStarts +
              "[GFFList]\nFile0=blade.uti\n[blade.uti]\nAddField0=gem\n[gem]\nFieldType=Byte\nLable=Gem\nValue=1\n",
       .lines = {"W [gem] Label: a field added to a struct needs a label (only a struct added to a list has none): "
                 "the field is not added",
                 "W [gem] Lable: no run reads this key; did you mean \"Label\"?"}},
      {.name = "a modifier key of the wrong letter case",
       .ini = kStarts + "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\naddrow0=add_blade\n[add_blade]\nlabel=Blade\n",
       .lines = {"W [weapons.2da] addrow0: names no modifier: a key holds AddRow, ChangeRow, AddColumn or CopyRow, "
                 "letter case included; did you mean \"AddRow0\"?"}},
      {.name = "ExclusiveColumn after the cells of an early-form file",
       .ini = kStarts + "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=add_blade\n"
                        "[add_blade]\nlabel=Blade\nExclusiveColumn=label\n",
       .lines = {"W [add_blade] ExclusiveColumn: after the cells an early-form file takes this key for a column label, "
                 "so a second install adds the row again: put it first"}},
      {.name = "ExclusiveColumn after the cells of an extended-form file counts",
       .ini = kStarts + "LookupGameNumber=1\n[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=add_blade\n"
                        "[add_blade]\nlabel=Blade\nExclusiveColumn=label\n",
       .lines = {}},
      {.name = "a value ending in what looks like a comment",
       .ini = kStarts + "WindowCaption=The Blade ; shown in the title bar\n",
       .lines =
           {"W [Settings] WindowCaption: the value ends in \"; shown in the title bar\", which a run reads as part "
            "of it: a comment needs a line of its own"}},
      {.name = "a file missing from the data folder",
       .ini = kStarts + "[HACKList]\nScript0=reward.ncs\n[reward.ncs]\n13=7\n",
       .lines = {"E [HACKList] Script0: \"reward.ncs\" is not in the data folder: it is not patched"}},
      {.name = "a file in the data folder in another letter case",
       .ini = kStarts + "[HACKList]\nScript0=reward.ncs\n[reward.ncs]\n13=7\n",
       .dataFiles = {{"Reward.NCS", std::string(20, '\0')}},
       .lines = {}},
      {.name = "a section named but missing",
       .ini = kStarts + "[GFFList]\nFile0=blade.uti\n",
       .lines =
           {"W [GFFList] File0: the section [blade.uti] is missing: the GFF list ends here, and the files after it "
            "are not patched"}},
      {.name = "a token used but never set",
       .ini = kStarts + "[GFFList]\nFile0=blade.uti\n[blade.uti]\nBaseItem=2DAMEMORY1\n",
       .lines = {"E [blade.uti] BaseItem: 2DAMEMORY1 is used, but no storing key stores it"}},
      {.name = "a token used before the modifier that stores it",
       .ini = kStarts + "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=first\nAddRow1=second\n"
                        "[first]\ncost=2DAMEMORY1\n[second]\nlabel=Axe\n2DAMEMORY1=RowIndex\n",
       .lines = {"E [first] cost: 2DAMEMORY1 is used before [second] stores it"}},
      {.name = "a token set but never used",
       .ini = kStarts + "[TLKList]\nStrRef0=0\nStrRef1=1\n[GFFList]\nFile0=blade.uti\n[blade.uti]\nName=StrRef0\n",
       .dataFiles = {{"append.tlk", TlkBuilder().Add("Blade").Add("Axe").Build()}},
       .lines = {"W [TLKList] StrRef1: the token StrRef1 is never used"}},
      {.name = "a token of a script source never set",
       .ini = kStarts + "[CompileList]\nFile0=k_reward.nss\n",
       .dataFiles = {{"k_reward.nss", "void main() { int s = #StrRef7#; }\n"}},
       .lines = {"E [CompileList] File0: StrRef7 is used, but [TLKList] sets no such token: a run writes 0"}},
      {.name = "a key repeated with another value",
       .ini = kStarts + "[2DAList]\nTable0=weapons.2da\nTable0=skills.2da\n[weapons.2da]\n[skills.2da]\n",
       .lines = {"E [2DAList] Table0: the key is repeated with the value \"skills.2da\", which is never used: every "
                 "occurrence of a key takes its first value, \"weapons.2da\"",
                 "W [2DAList] Table0: the section [weapons.2da] is missing: the table is saved unchanged"}},
      {.name = "a section repeated",
       .ini = kStarts + "[Settings]\nLogLevel=4\n",
       .lines = {"E [Settings]: the section is repeated: a run reads only the first [Settings], so the keys of this "
                 "one are lost"}},
      {.name = "field sections that nest themselves",
       .ini = kStarts + "[GFFList]\nFile0=blade.uti\n[blade.uti]\nAddField0=outer\n"
                        "[outer]\nFieldType=Struct\nLabel=Outer\nAddField0=inner\n"
                        "[inner]\nFieldType=List\nLabel=Inner\nAddField0=outer\n",
       .lines = {"W [inner] AddField0: the section [outer] nests itself ([blade.uti] > [outer] > [inner] > [outer]): "
                 "the field is not added"}},
      {.name = "a value its field type cannot hold",
       .ini = kStarts + "[GFFList]\nFile0=blade.uti\n[blade.uti]\nAddField0=gem\n[gem]\nFieldType=Byte\nLabel=Gem\n"
                        "Value=300\n",
       .lines =
           {"W [gem] Value: \"300\" is not a whole number from 0 to 255 for a field of type BYTE: the field is not "
            "added"}},
      {.name = "an empty TypeId or StrRef takes its default, as a run does",
       .ini = kStarts +
              "[GFFList]\nFile0=blade.uti\n[blade.uti]\nAddField0=gem\nAddField1=name\n[gem]\nFieldType=Struct\n"
              "Label=Gem\nTypeId=\n[name]\nFieldType=ExoLocString\nLabel=Name\nStrRef=\n",
       .lines = {}},
      {.name = "a field type no run knows",
       .ini = kStarts + "[GFFList]\nFile0=blade.uti\n[blade.uti]\nAddField0=gem\n[gem]\nFieldType=Strnig\n",
       .lines = {"W [gem] FieldType: \"Strnig\" is no field type: the field is not added"}},
      {.name = "a run that does not start",
       .ini = "[Settings]\nInstallerMode=1\n",
       .lines = {"E [Settings] FileExists: a run starts only with FileExists=1"}},
      {.name = "a ChangeRow whose first key names no row",
       .ini = kStarts + "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nChangeRow0=cheaper\n[cheaper]\ncost=5\n"
                        "RowIndex=0\n",
       .lines = {"E [cheaper] cost: no RowIndex, RowLabel or LabelIndex before this key names the row: the modifier "
                 "changes nothing"}},
      {.name = "a column of the data folder's table that does not exist",
       .ini = kStarts + "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=add_blade\n[add_blade]\nlabel=Blade\n"
                        "cots=12\n",
       .dataFiles = {{"weapons.2da", kWeapons}},
       .lines = {"W [add_blade] cots: the data folder's weapons.2da has no column \"cots\"; did you mean \"cost\"?"}},
      {.name = "a storing key of the wrong letter case",
       .ini = kStarts + "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=add_blade\n[add_blade]\nlabel=Blade\n"
                        "2damemory1=RowIndex\n",
       .lines = {"W [add_blade] 2damemory1: a run takes this key for a column label: a storing key begins with "
                 "2DAMEMORY in upper case"}},
      {.name = "a key before an AddColumn's label",
       .ini = kStarts + "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddColumn0=rarity\n[rarity]\nDefaultValue=0\n"
                        "ColumnLabel=rarity\n",
       .lines = {"W [rarity] DefaultValue: before ColumnLabel a run ignores this key"}},
      {.name = "a CopyRow whose row is a token",
       .ini = kStarts + "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nCopyRow0=copy\n[copy]\nRowIndex=2DAMEMORY1\n"
                        "label=Copy\n",
       .lines = {"W [copy] RowIndex: a CopyRow names its row in digits: \"2DAMEMORY1\" names none, so nothing is "
                 "copied"}},
      {.name = "replacefile that is not the first key",
       .ini = kStarts + "[HACKList]\nScript0=reward.ncs\n[reward.ncs]\n13=7\nreplacefile=1\n",
       .dataFiles = {{"reward.ncs", std::string(20, '\0')}},
       .lines = {"W [reward.ncs] replacefile: a run reads this key only as the first key of the section: here it is "
                 "skipped"}},
      {.name = "a sound slot no run knows",
       .ini = kStarts + "[SSFList]\nFile0=keeper.ssf\n[keeper.ssf]\nSelectd 2=4\n",
       .lines = {"W [keeper.ssf] Selectd 2: names no sound slot: the key is skipped; did you mean \"Selected 2\"?"}},
      {.name = "a destination that is neither override nor an archive",
       .ini = kStarts + "[SSFList]\nFile0=keeper.ssf\n[keeper.ssf]\n!Destination=modules\n",
       .lines = {"E [keeper.ssf] !Destination: \"modules\" is neither override nor an archive below the game folder: "
                 "the file is skipped"}},
      {.name = "the mod's copy to replace with, missing",
       .ini = kStarts + "[SSFList]\nReplace0=keeper.ssf\n[keeper.ssf]\nDeath=4\n",
       .lines = {"E [SSFList] Replace0: \"keeper.ssf\" is not in the data folder: the mod's copy cannot replace the "
                 "file"}},
      {.name = "an install list in patcher mode",
       .ini = kStarts + "[InstallList]\ninstall_override=override\n[install_override]\nFile0=icon.tga\n",
       .dataFiles = {{"icon.tga", "TGA"}},
       .lines = {"W [InstallList]: the install list runs only in installer mode (InstallerMode=1): no file is "
                 "installed"}},
      {.name = "a file an archive cannot hold",
       .ini = kStarts + "InstallerMode=1\n[InstallList]\ninstall_harbor=modules\\harbor.mod\n[install_harbor]\n"
                        "File0=readme.txt\n",
       .dataFiles = {{"readme.txt", "Read me"}},
       .lines = {"E [install_harbor] File0: \"readme.txt\" has no resource type an archive knows: it is not "
                 "installed"}},
      {.name = "a file name longer than a resource name",
       .ini = kStarts + "InstallerMode=1\n[InstallList]\ninstall_harbor=modules\\harbor.mod\n[install_harbor]\n"
                        "File0=DK_AKHA_GiveArmor.ncs\n",
       .dataFiles = {{"DK_AKHA_GiveArmor.ncs", "NCS"}},
       .lines = {"W [install_harbor] File0: \"DK_AKHA_GiveArmor.ncs\" is longer than a resource name of 16 "
                 "characters: it is placed under its first 16"}},
      {.name = "an install location outside the game folder",
       .ini = kStarts + "InstallerMode=1\n[InstallList]\ninstall_up=..\\elsewhere\n[install_up]\nFile0=icon.tga\n",
       .dataFiles = {{"icon.tga", "TGA"}},
       .lines = {"E [InstallList] install_up: \"..\\elsewhere\" is no install location below the game folder: its "
                 "files are not installed"}},
  };
  for (const CheckCase& c : cases) {
    // The rows all fail at the same EXPECT_EQ, so this trace is what tells which one it was.
    SCOPED_TRACE(c.name);
    // EXPECT rather than ASSERT, so that a failing row does not keep the rows after it from
    // running.
    EXPECT_EQ(Check(c), c.lines);
  }
}

// [Settings] comes last here and the tokens are used in falling order, 2 then 1. A check that
// looked at the settings first, or sorted by token number, would find the same three problems in
// another order and fail.
TEST_F(InstructionCheckTest, FindingsComeInTheOrderOfTheFile) {
  // kStarts is left out on purpose: it would put a [Settings] section at the top, and the one at
  // the end would then be a repeated section whose keys are lost.
  const CheckCase c{
      .name = "two sections",
      .ini = "[GFFList]\nFile0=blade.uti\n[blade.uti]\nCost=2DAMEMORY2\nName=2DAMEMORY1\n[Settings]\nFileExists=0\n",
      .lines = {"E [blade.uti] Cost: 2DAMEMORY2 is used, but no storing key stores it",
                "E [blade.uti] Name: 2DAMEMORY1 is used, but no storing key stores it",
                "E [Settings] FileExists: a run starts only with FileExists=1"}};
  EXPECT_EQ(Check(c), c.lines);
}

} // namespace
