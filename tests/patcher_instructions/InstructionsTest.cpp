#include "patcher/instructions/Instructions.h"

#include "common/IniFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrun::TEntry;

kestrun::TInstructions Parsed(const std::string& text) { return kestrun::Parse(common::IniFile::Parse(text)); }

// The talk-table list: tokens in the order written (a repeated key with its first value, any letter
// case of "StrRef"), keys that are no token or whose value is no entry index left out, a number too
// large kept as written (the run ends on it), and the "Replace" entries with their sections' lines.
TEST(Instructions, TalkTableTokensAndReplacementsAsTheRunReadsThem) {
  using kestrun::TStrRefToken;
  const struct {
    const char* name;
    std::string list;
    std::vector<TStrRefToken> tokens;
    std::vector<std::string> replaced;
  } cases[] = {
      {.name = "in order, any case, a repeat with its first value",
       .list = "StrRef2=5\nstrref0=1\nStrRef2=9\n",
       .tokens = {{"StrRef2", "2", "5"}, {"strref0", "0", "1"}, {"StrRef2", "2", "5"}},
       .replaced = {}},
      {.name = "no digits, a sign, an empty value or no index left out",
       .list = "StrRef=1\nStrRef-1=2\nStrRef3=\nStrRef4=x\nStrRef5=6x\nTalk6=1\n",
       .tokens = {},
       .replaced = {}},
      {.name = "a number beyond 32 bits kept as written",
       .list = "StrRef99999999999=0\nStrRef1=4294967296\n",
       .tokens = {{"StrRef99999999999", "99999999999", "0"}, {"StrRef1", "1", "4294967296"}},
       .replaced = {}},
      {.name = "replacements in order, an empty value kept",
       .list = "replace0=fixes.tlk\nStrRef0=3\nReplace1=\nReplaceMore=fixes.tlk\n",
       .tokens = {{"StrRef0", "0", "3"}},
       .replaced = {"fixes.tlk", "", "fixes.tlk"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kestrun::TTalkTableList list = Parsed("[TLKList]\n" + c.list).TalkTables;
    EXPECT_EQ(list.Tokens, c.tokens);
    std::vector<std::string> replaced;
    for (const kestrun::TTalkTableReplacement& entry : list.Replacements) replaced.push_back(entry.File);
    EXPECT_EQ(replaced, c.replaced);
  }
}

// A replacement table's lines in the order written, a repeated StrRef with its first index; a table
// without a section has none.
TEST(Instructions, TalkTableReplacementsKeepTheirLines) {
  const kestrun::TTalkTableList list =
      Parsed("[TLKList]\nReplace0=fixes.tlk\nReplace1=missing.tlk\n[fixes.tlk]\n12=0\n3=1\n12=2\nbad=x\n").TalkTables;
  ASSERT_EQ(list.Replacements.size(), 2u);
  EXPECT_EQ(list.Replacements[0].Key, "Replace0");
  EXPECT_EQ(list.Replacements[0].Lines, (std::vector<TEntry>{{"12", "0"}, {"3", "1"}, {"12", "0"}, {"bad", "x"}}));
  EXPECT_TRUE(list.Replacements[1].Lines.empty());
}

// The install list: its folders in the order written (a repeated key with its first destination,
// a section found in any letter case), each with its files in order, "Replace" keys in any letter
// case told apart, and an empty file name or destination kept for the run to refuse.
TEST(Instructions, InstallFoldersKeepTheirFilesInOrder) {
  using kestrun::TInstallFile;
  struct TFolder {
    std::string key;
    std::string destination;
    std::vector<TInstallFile> files;
  };
  const struct {
    const char* name;
    std::string text;
    std::vector<TFolder> folders;
  } cases[] = {
      {.name = "folders in order, a repeat with its first destination",
       .text = "[InstallList]\ninstall_folder0=override\ninstall_folder1=modules\\harbor.mod\n"
               "install_folder0=music\n[install_folder0]\nFile0=a.txt\n",
       .folders = {{"install_folder0", "override", {{"File0", "a.txt", false}}},
                   {"install_folder1", "modules\\harbor.mod", {}},
                   {"install_folder0", "override", {{"File0", "a.txt", false}}}}},
      {.name = "replace keys in any case, a repeated file key with its first name, empty names kept",
       .text = "[InstallList]\ninstall_folder0=\n[INSTALL_FOLDER0]\nFile0=a.txt\nreplace0=b.2da\n"
               "REPLACEx=c.utc\nFile0=d.txt\nFile1=\nNoReplace=e.txt\n",
       .folders = {{"install_folder0",
                    "",
                    {{"File0", "a.txt", false},
                     {"replace0", "b.2da", true},
                     {"REPLACEx", "c.utc", true},
                     {"File0", "a.txt", false},
                     {"File1", "", false},
                     {"NoReplace", "e.txt", false}}}}},
      {.name = "no list", .text = "[install_folder0]\nFile0=a.txt\n", .folders = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<kestrun::TInstallFolder> folders = Parsed(c.text).InstallFolders;
    ASSERT_EQ(folders.size(), c.folders.size());
    for (size_t i = 0; i < folders.size(); ++i) {
      EXPECT_EQ(folders[i].Key, c.folders[i].key);
      EXPECT_EQ(folders[i].Destination, c.folders[i].destination);
      EXPECT_EQ(folders[i].Files, c.folders[i].files);
    }
  }
}

// The compile list: its scripts in the order written (a repeated key with its first name), "Replace"
// keys in any letter case told apart, an empty name kept for the run to refuse, and each script's
// "!Destination" read from its section in any letter case (empty without one).
TEST(Instructions, ScriptsKeepTheirOrderAndDestinations) {
  using kestrun::TScriptEntry;
  const struct {
    const char* name;
    std::string text;
    std::vector<TScriptEntry> scripts;
  } cases[] = {
      {.name = "in order, a repeat with its first name",
       .text = "[CompileList]\nFile0=b.nss\nFile1=a.nss\nfile0=c.nss\n",
       .scripts = {{"File0", "b.nss", false, ""}, {"File1", "a.nss", false, ""}, {"file0", "b.nss", false, ""}}},
      {.name = "replace keys in any case, an empty name kept",
       .text = "[CompileList]\nreplace0=a.nss\nREPLACE1=b.nss\nFile2=\nNoReplace=c.nss\n",
       .scripts = {{"replace0", "a.nss", true, ""},
                   {"REPLACE1", "b.nss", true, ""},
                   {"File2", "", false, ""},
                   {"NoReplace", "c.nss", false, ""}}},
      {.name = "destinations from the sections, any letter case",
       .text = "[CompileList]\nFile0=a.nss\nFile1=b.nss\n[A.NSS]\n!destination=modules\\harbor.mod\n"
               "!Destination=override\n[b.nss]\nother=x\n",
       .scripts = {{"File0", "a.nss", false, "modules\\harbor.mod"}, {"File1", "b.nss", false, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parsed(c.text).Scripts, c.scripts);
  }
}

// The tables in list order, each with its modifier keys in the order written (a repeated key with
// its first value), and a table whose section is missing with none.
TEST(Instructions, TablesKeepTheirModifiersInOrder) {
  const kestrun::TInstructions parsed = Parsed(
      "[2DAList]\nTable0=weapons.2da\nTable1=armor.2da\n"
      "[weapons.2da]\nChangeRow0=cheaper\nAddRow0=blade\nChangeRow0=other\nbogus=x\n");
  ASSERT_EQ(parsed.Tables.size(), 2u);
  EXPECT_EQ(parsed.Tables[0].Key, "Table0");
  EXPECT_EQ(parsed.Tables[0].File, "weapons.2da");
  EXPECT_EQ(parsed.Tables[0].Modifiers,
            (std::vector<TEntry>{
                {"ChangeRow0", "cheaper"}, {"AddRow0", "blade"}, {"ChangeRow0", "cheaper"}, {"bogus", "x"}}));
  EXPECT_EQ(parsed.Tables[1].File, "armor.2da");
  EXPECT_TRUE(parsed.Tables[1].Modifiers.empty());
}

// A binary patch replaces its file only for a true "replacefile" written first and followed by
// another key.
TEST(Instructions, AHackFileIsReplacedOnlyByAFirstReplacefileWithMoreKeys) {
  const struct {
    const char* name;
    std::string section;
    bool replace;
  } cases[] = {
      {.name = "first, then an offset", .section = "ReplaceFile=1\n13=7\n", .replace = true},
      {.name = "first but alone", .section = "replacefile=1\n", .replace = false},
      {.name = "first but false", .section = "replacefile=0\n13=7\n", .replace = false},
      {.name = "after an offset", .section = "13=7\nreplacefile=1\n", .replace = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kestrun::TInstructions parsed = Parsed("[HACKList]\nScript0=reward.ncs\n[reward.ncs]\n" + c.section);
    ASSERT_EQ(parsed.HackFiles.size(), 1u);
    EXPECT_EQ(parsed.HackFiles[0].File, "reward.ncs");
    EXPECT_EQ(parsed.HackFiles[0].ReplaceFile, c.replace);
  }
}

// A sound set's slots without its placement keys; a "Replace" key and a missing section told apart.
TEST(Instructions, SoundSetsKeepTheirSlotsWithoutPlacementKeys) {
  const kestrun::TInstructions parsed = Parsed(
      "[SSFList]\nFile0=keeper.ssf\nreplace1=guard.ssf\n"
      "[keeper.ssf]\n!Destination=modules\\harbor.mod\nDeath=StrRef1\n!Other=x\nBattlecry 1=7\n");
  ASSERT_EQ(parsed.SoundSets.size(), 2u);
  EXPECT_FALSE(parsed.SoundSets[0].ReplaceByList);
  EXPECT_TRUE(parsed.SoundSets[0].SectionFound);
  EXPECT_EQ(parsed.SoundSets[0].Slots, (std::vector<TEntry>{{"Death", "StrRef1"}, {"Battlecry 1", "7"}}));
  EXPECT_EQ(parsed.SoundSets[0].Placement, (kestrun::TFilePlacement{"keeper.ssf", "modules\\harbor.mod", false}));
  EXPECT_TRUE(parsed.SoundSets[1].ReplaceByList);
  EXPECT_FALSE(parsed.SoundSets[1].SectionFound);
}

// A GFF file's section: its keys with their values in the order written (a repeated key with its
// first value). The extended form reads the placement keys in any letter case and keeps them out of
// the field paths; an early-form file patches the file of the section's name in the override
// folder. A section without keys is not found.
TEST(Instructions, GffFilesKeepTheirFieldsAndPlacement) {
  using kestrun::TFilePlacement;
  const struct {
    const char* name;
    std::string text;
    TFilePlacement placement;
    std::vector<TEntry> fields;
  } cases[] = {
      {.name = "extended: placement read, any case, kept out of the fields",
       .text = "[Settings]\nLookupGameNumber=1\n[GFFList]\nFile0=door.utd\n[door.utd]\nHP=5\n"
               "!FILENAME=gate.utd\nAddField0=lock\n!destination=modules\\harbor.mod\n!ReplaceFile=1\nHP=9\n",
       .placement = {"gate.utd", "modules\\harbor.mod", true},
       .fields = {{"HP", "5"}, {"AddField0", "lock"}, {"HP", "5"}}},
      {.name = "extended: an empty file name is the section's, no destination the override folder",
       .text = "[Settings]\nLookupGameNumber=1\n[GFFList]\nFile0=door.utd\n[door.utd]\n!Filename=\nHP=5\n",
       .placement = {"door.utd", "", false},
       .fields = {{"HP", "5"}}},
      {.name = "early form: the section's file in the override folder",
       .text = "[GFFList]\nFile0=door.utd\n[door.utd]\nHP=5\nTag=gate\n",
       .placement = {"door.utd", "", false},
       .fields = {{"HP", "5"}, {"Tag", "gate"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kestrun::TInstructions parsed = Parsed(c.text);
    ASSERT_EQ(parsed.GffFiles.size(), 1u);
    EXPECT_EQ(parsed.GffFiles[0].Key, "File0");
    EXPECT_EQ(parsed.GffFiles[0].Section, "door.utd");
    EXPECT_TRUE(parsed.GffFiles[0].SectionFound);
    EXPECT_EQ(parsed.GffFiles[0].Placement, c.placement);
    EXPECT_EQ(parsed.GffFiles[0].Fields, c.fields);
  }
  const kestrun::TInstructions missing = Parsed("[GFFList]\nFile0=door.utd\nFile1=gate.utd\n[door.utd]\n");
  ASSERT_EQ(missing.GffFiles.size(), 2u);
  EXPECT_FALSE(missing.GffFiles[0].SectionFound);
  EXPECT_FALSE(missing.GffFiles[1].SectionFound);
}

// What the file alone tells comes with the model, each finding with its code, where it stands and
// its level: repeated sections first, then each line, then the settings and whether a run starts,
// then the lists' entries, keys and numbers in the order a check walks them.
TEST(Instructions, FindingsOfTheFileAloneComeWithTheModel) {
  using kestrun::TFindingCode;
  struct TSeen {
    TFindingCode code;
    std::string section;
    std::string key;
    kestrun::TLogLevel level;
    bool operator==(const TSeen&) const = default;
  };
  const struct {
    const char* name;
    std::string text;
    std::vector<TSeen> seen;
  } cases[] = {
      {.name = "a clean file", .text = "[Settings]\nFileExists=1\nLogLevel=2\n", .seen = {}},
      {.name = "a repeated section before the lines, a repeat told by its value",
       .text = "[Settings]\nfileexists=1\nLogLevel=2 ; quiet\n[2DAList]\nTable0=a.2da\nTable0=a.2da\n"
               "table0=b.2da\n[Settings]\nWindowCaption=x\n",
       .seen = {{TFindingCode::RepeatedSection, "Settings", "", kestrun::llError},
                {TFindingCode::TrailingComment, "Settings", "LogLevel", kestrun::llWarning},
                {TFindingCode::RepeatedKey, "2DAList", "Table0", kestrun::llWarning},
                {TFindingCode::RepeatedKeyValue, "2DAList", "table0", kestrun::llError},
                {TFindingCode::SettingNoNumber, "Settings", "LogLevel", kestrun::llWarning}}},
      {.name = "an unknown setting, and no run without FileExists=1",
       .text = "[Settings]\nLogLevle=3\nFILEEXISTS=0\n",
       .seen = {{TFindingCode::UnknownSetting, "Settings", "LogLevle", kestrun::llWarning},
                {TFindingCode::RunDoesNotStart, "Settings", "FILEEXISTS", kestrun::llError}}},
      {.name = "binary patches: a short name, keys and numbers, a missing section",
       .text = "[Settings]\nFileExists=1\n[HACKList]\nFile0=a.nc\nFile1=reward.ncs\nFile2=gone.ncs\n"
               "[reward.ncs]\n13=7\nx=1\n99999999999=1\n14=abc\n15=2DAMEMORY1\n16=4294967296\nreplacefile=1\n",
       .seen = {{TFindingCode::ShortFileName, "HACKList", "File0", kestrun::llWarning},
                {TFindingCode::NoOffset, "reward.ncs", "x", kestrun::llWarning},
                {TFindingCode::NumberTooLarge, "reward.ncs", "99999999999", kestrun::llError},
                {TFindingCode::NoNumber, "reward.ncs", "14", kestrun::llWarning},
                {TFindingCode::NumberTooLarge, "reward.ncs", "16", kestrun::llError},
                {TFindingCode::MisplacedKey, "reward.ncs", "replacefile", kestrun::llWarning},
                {TFindingCode::MissingSection, "HACKList", "File2", kestrun::llWarning}}},
      {.name = "sound sets: a slot no set has, a value that is no StrRef, placement keys left alone",
       .text = "[Settings]\nFileExists=1\n[SSFList]\nFile0=keeper.ssf\nFile1=../x.ssf\n"
               "[keeper.ssf]\n!Destination=override\nDeath=StrRef1\nDeth=5\nBattlecry 1=x\n",
       .seen = {{TFindingCode::NoSoundSlot, "keeper.ssf", "Deth", kestrun::llWarning},
                {TFindingCode::NoStrRef, "keeper.ssf", "Battlecry 1", kestrun::llWarning},
                {TFindingCode::NoPlainFileName, "SSFList", "File1", kestrun::llError}}},
      {.name = "talk-table keys, tokens and a replacement table's lines",
       .text = "[Settings]\nFileExists=1\n[TLKList]\nStrRef0=5\nStrRefX=1\nStrRef1=abc\nStrRef2=99999999999\n"
               "Replace0=fix.tlk\nReplace1=../a.tlk\nReplac2=b\nReplace3=gone.tlk\n[fix.tlk]\n1=2\nx=3\n",
       .seen = {{TFindingCode::UnknownKey, "TLKList", "StrRefX", kestrun::llWarning},
                {TFindingCode::NoEntryIndex, "TLKList", "StrRef1", kestrun::llWarning},
                {TFindingCode::NumberTooLarge, "TLKList", "StrRef2", kestrun::llError},
                {TFindingCode::SkippedLine, "fix.tlk", "x", kestrun::llWarning},
                {TFindingCode::NoPlainFileName, "TLKList", "Replace1", kestrun::llError},
                {TFindingCode::UnknownKey, "TLKList", "Replac2", kestrun::llWarning},
                {TFindingCode::MissingSection, "TLKList", "Replace3", kestrun::llWarning}}},
      {.name = "a GFF file's placement, scripts, install folders outside installer mode, names an archive cannot hold",
       .text = "[Settings]\nFileExists=1\n[GFFList]\nFile0=door.utd\n[door.utd]\n!Destination=../x.mod\n"
               "!Filenam=a\n!Filename=a/b.utd\nTag=\n[CompileList]\nFile0=a.txt\nFile1=go.nss\n[go.nss]\n"
               "Destinaton=override\n[InstallList]\ninstall_folder0=override\ninstall_folder1=../out\n"
               "install_folder2=modules/a.mod\n[install_folder0]\nFile0=x/y.txt\n"
               "[install_folder2]\nFile0=noext\nFile1=averyveryverylongname.utc\nFile2=.utc\nFile3=ok.utc\n",
       .seen = {{TFindingCode::UnknownKey, "door.utd", "!Filenam", kestrun::llWarning},
                {TFindingCode::BadDestination, "door.utd", "!Destination", kestrun::llError},
                {TFindingCode::NoPlainFileName, "door.utd", "!Filename", kestrun::llError},
                {TFindingCode::NoScriptSource, "CompileList", "File0", kestrun::llError},
                {TFindingCode::UnknownKey, "go.nss", "Destinaton", kestrun::llWarning},
                {TFindingCode::NotInstallerMode, "InstallList", "", kestrun::llWarning},
                {TFindingCode::NoPlainFileName, "install_folder0", "File0", kestrun::llError},
                {TFindingCode::NoInstallFolder, "InstallList", "install_folder1", kestrun::llError},
                {TFindingCode::NoResourceName, "install_folder2", "File0", kestrun::llError},
                {TFindingCode::LongResourceName, "install_folder2", "File1", kestrun::llWarning},
                {TFindingCode::NoResourceName, "install_folder2", "File2", kestrun::llError}}},
      {.name = "field sections: keys, types, a missing one, one nesting itself, a field its parent cannot take",
       .text = "[Settings]\nFileExists=1\n[GFFList]\nFile0=door.utc\n[door.utc]\nAddField0=f1\nAddField1=gone\n"
               "AddField2=loop\n[f1]\nFieldType=Bytee\nLabel=x\nColour=1\n[loop]\nFieldType=Struct\nLabel=L\n"
               "AddField0=loop\nAddField1=child\n[child]\nFieldType=Int\nValue=5\nlang99999999999=a\n",
       .seen = {{TFindingCode::UnknownKey, "f1", "Colour", kestrun::llWarning},
                {TFindingCode::NoFieldType, "f1", "FieldType", kestrun::llWarning},
                {TFindingCode::MissingSection, "door.utc", "AddField1", kestrun::llWarning},
                {TFindingCode::NestsItself, "loop", "AddField0", kestrun::llWarning},
                {TFindingCode::NoLanguage, "child", "lang99999999999", kestrun::llWarning},
                {TFindingCode::MisplacedField, "child", "Label", kestrun::llWarning}}},
      {.name = "an early-form empty field value, a GFF list cut short at a missing section",
       .text = "[Settings]\nFileExists=1\n[GFFList]\nFile0=door.utd\nFile1=gone.utd\nFile2=../x.utd\n"
               "[door.utd]\nTag=\n",
       .seen = {{TFindingCode::EmptyValue, "door.utd", "Tag", kestrun::llWarning},
                {TFindingCode::MissingSection, "GFFList", "File1", kestrun::llWarning}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TSeen> seen;
    for (const kestrun::TInstructionFinding& f : Parsed(c.text).Findings) {
      seen.push_back({f.Code, f.Section, f.Key, f.Level});
    }
    EXPECT_EQ(seen, c.seen);
  }
}

TEST(Instructions, SettingsAndFormAreReadWithTheLists) {
  const kestrun::TInstructions early = Parsed("[Settings]\nLogLevel=4\n");
  EXPECT_EQ(early.Settings.LogLevel, 4);
  EXPECT_FALSE(early.ExtendedForm);
  EXPECT_TRUE(Parsed("[Settings]\nLookupGameNumber=2\n").ExtendedForm);
  EXPECT_FALSE(early.HasCompileList);
  EXPECT_TRUE(Parsed("[CompileList]\nFile0=\n").HasCompileList);
}

} // namespace
