/*
 * Feeds a table of instruction files, each with a known mistake, to both the patching engine and
 * the static checker, and compares what the two say with the texts in the table. For a case, the
 * fixture builds a small game and a data folder on disk, runs the engine and collects its warnings
 * and errors, then lets the checker judge the same text and the same data folder. The run has to
 * come first, because it writes the data files that the check reads. The run's lines must match
 * the table exactly and in order, while the checker must at least contain the listed findings. One
 * fixture object serves the whole table, so the reset between cases is done by hand.
 */
#include "patcher/engine/InstructionCheck.h"
#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/SsfBuilder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using enginetest::EngineTest;
using testsupport::ErfBuilder;
using testsupport::GffBuilder;
using testsupport::SsfBuilder;
using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;

// A finding of the checker and the warning and error lines of a run that it names: the line the
// problem makes and the lines that follow from it (a file left unchanged, a value not set). Both
// as "W ..." or "E ...", the finding with its section and key.
struct Named {
  // Must equal the text LineOf builds, character for character, such as "E [k.utc] Hp: StrRef3 is
  // used, ...". The first letter is more than display: the test reads it to decide whether the
  // finding is severe enough for the run lines listed beside it.
  std::string finding;
  // Order counts here, because the test joins these lists end to end and compares the result with
  // the log. In "memory token never stored" one finding owns three lines: the error about
  // 2DAMEMORY1, the warning that Hp could not be set, and the warning that k.utc got no changes. A
  // line that follows from the problem has to be listed too, or the comparison fails.
  std::vector<std::string> run;
};

// The table fills this aggregate with designated initializers, which C++ requires in declaration
// order: name, ini, data, named. Moving a field here means reordering the entries of the table as
// well.
struct RunCase {
  // Shown in the failure trace, so it should tell the cases apart. The pointer is not owned; the
  // table gives it string literals, which live as long as the program.
  const char* name;
  // The text is joined directly to the settings block, so keys placed before the first section
  // header still belong to [Settings]. The case "unused section" uses this: its LookupGameNumber=1
  // lands in [Settings], and [GFFlists] opens after it. The other cases start with a header of
  // their own.
  std::string ini; // what follows the [Settings] every case starts with
  // Maps a file name in the data folder to its raw bytes. Leaving a file out is often the point of
  // the case: "compile missing" and "hack missing file" name a file that is not listed here. The
  // bytes need not form a valid file either; "tlk replace unreadable" supplies just the eight
  // characters "TLK V3.0" to make reading the header fail. The default lets a case omit the field.
  std::map<std::string, std::string> data = {};
  // With several findings, their run lists are joined in this order. "ssf unknown slot" gives one
  // line for "Selectd 2" and then two for Death, so the log must hold those three in that
  // sequence. Swapping the two findings would fail the comparison although the texts stay the
  // same.
  std::vector<Named> named; // in the order the run writes its lines
};

// Builds the form the table uses for findings. A finding in section k.utc with key Hp becomes "E
// [k.utc] Hp: " plus its message, and one without a key becomes "W [GFFlists]: " plus its message.
std::string LineOf(const kestrun::TCheckFinding& finding) {
  // Two letters are enough for the comparison: a level other than llError is written as "W".
  std::string line = finding.Level == kestrun::llError ? "E " : "W ";
  // The key depends on the section: it is added, after a space, when both are present. With an
  // empty section neither is written, and the line goes from the level letter straight to the
  // colon.
  if (!finding.Section.empty()) line += "[" + finding.Section + "]" + (finding.Key.empty() ? "" : " " + finding.Key);
  return line + ": " + finding.Message;
}

// The start of every case's file: a run that starts, installs and shows every line.
const std::string kStarts = "[Settings]\nFileExists=1\nInstallerMode=1\nLogLevel=4\n";

// The game's override folder and the data folder of some cases get these same bytes, so the
// columns are the same whichever copy is read. The cases depend on exactly these two names: "cost"
// must exist for the column that cannot be added twice and for the suggestion offered for "cots",
// while "price" and "rarity" must be absent. Adding or renaming a column here can change what
// those cases expect.
const std::string kWeapons =
    TwoDABuilder().Columns({"label", "cost"}).Row("0", {"Dagger", "10"}).Row("1", {"Axe", "20"}).Build();

// Adds the game and the two collecting steps to the shared engine fixture. GoogleTest builds one
// fixture object per TEST_F, not per table entry, so the engine, the dialogs, the log and the
// temporary folder are shared by all the cases, and RunLines has to bring them back to a known
// start.
class CheckAgainstRunTest : public EngineTest {
protected:
  // A game folder with a talk table, a table, a creature and a sound set in override, and a module.
  void MakeGame() const {
    // Two entries, numbered 0 and 1. The replacement cases aim at StrRef 0, which therefore
    // exists, so that "tlk replace beyond" fails on the source entry 5 and not on the entry to be
    // replaced.
    WriteGame("dialog.tlk", TlkBuilder().Add("A").Add("B").Build());
    // Most table cases put no weapons.2da into the data folder and so rely on this copy being
    // there to patch. Without it their runs would have no table to work on, and the expected lines
    // about a modifier or a column could not come about.
    WriteGame("override/weapons.2da", kWeapons);
    // A GFF file type is four characters long, hence the trailing space; the module type below is
    // padded in the same way.
    GffBuilder keeper("UTC ");
    // The cases patch these fields by name: Hp and Tag receive values, and ItemList is the Path of
    // the struct in "gff struct in list no label". Labels that cases try to add, such as Gem,
    // Outer, L and S, are deliberately not among them, so an add is refused for the reason under
    // test and not because the field is there already.
    keeper.Root().ExoString("Tag", "keeper").Int("Hp", 7).List("ItemList");
    // The GFF cases patch this file. The name m.utc, which some of them also list, is not written
    // here: in "gff missing section" the list has to end at File0, and a run that went on to File1
    // would be looking for a file that neither the game nor the data folder holds.
    WriteGame("override/k.utc", keeper.Bytes());
    // Target of the sound set cases. Except for "ssf replace missing", which asks for the mod's
    // own copy, they rely on this file, so their lines concern the slots, section or destination
    // and not a missing sound set.
    WriteGame("override/keeper.ssf", SsfBuilder().Build());
    // The archive into which two install cases place a file; the instruction files name it with a
    // backslash, as modules\harbor.mod. It has to exist so that those cases reach the checks on
    // the resource type and on the length of the name.
    WriteGame("modules/harbor.mod", ErfBuilder().Type("MOD ").Add("harbor", 2027, "x").Build());
  }

  // The warning and error lines of a run of the case's file on a fresh game, in the order it writes
  // them (the data folder's path shown as "DATA/"). A failure that ends the run has its line already.
  std::vector<std::string> RunLines(const RunCase& c) {
    // Drops the engine of the previous case before its folders are deleted, so that no engine
    // outlives the files it worked on. For the first case there is nothing to drop.
    engine_.reset();
    // Clears what earlier cases left. The table needs this: "tlk no append" expects append.tlk to
    // be absent, although the case just before it supplies one. remove_all on a path that does not
    // exist removes nothing and reports no error, so the first case passes through here too.
    std::filesystem::remove_all(tmp.Path() / "prog");
    // Runs change the game, for example by adding a row to weapons.2da or setting a field in
    // k.utc. Starting again from nothing keeps the expected lines independent of the order of the
    // table, so a case can be added or moved without touching its neighbours.
    std::filesystem::remove_all(tmp.Path() / "game");
    // Has to follow the removal above, which would otherwise delete the new files, and come before
    // the run that patches them.
    MakeGame();
    // The joined text is the same one CheckLines parses. Both sides have to use this
    // concatenation, or the run and the checker would be judging different instructions.
    WriteIni(kStarts + c.ini);
    // Written before the engine starts and left in place afterwards, because CheckLines looks at
    // the same folder once the run is over.
    for (const auto& [name, bytes] : c.data) WriteData(name, bytes);
    // Answers the folder question with the game just built. The list is replaced, not extended, so
    // answers left from an earlier case cannot be used by this one.
    dialogs.FolderAnswers = {Game()};
    // Created once the instruction file, the data files and the dialog answer are in place. The
    // reference is good for this call; the next case resets the engine.
    kestrun::TKestrun& engine = NewEngine();
    try {
      // Some mistakes end the run with an exception. It is caught here so that the lines logged up
      // to that point can still be compared and the remaining cases still run. A failure is not
      // lost by this: if the run stops early, the lines it did not write are missing from the
      // comparison. An exception not derived from std::exception still leaves this function.
      engine.Run();
    } catch (const std::exception&) {
    }
    // Collects the log in its own order, which the final comparison depends on. That comparison
    // also needs the log to hold nothing but this run's lines, so output of an earlier case must
    // not remain in it.
    std::vector<std::string> lines;
    for (const kestrun::TLogLine& line : rich.Lines()) {
      // A copy, because the logged line is const and the path in it may have to be rewritten.
      std::string message = line.Message;
      // The data folder lies in a temporary place that the table cannot know, so its path is
      // swapped for a fixed word. In "tlk no append" the text "was found in <path>!" becomes "was
      // found in DATA/!". The first occurrence in a message is replaced; a message with the path
      // in it twice would keep the second.
      if (const size_t data = message.find(Data()); data != std::string::npos)
        message.replace(data, Data().size(), "DATA/");
      // Lines of other levels are dropped, although the settings make the run show them. Progress
      // messages can therefore change without affecting this test, while a new warning or error
      // will fail it.
      if (line.Level == kestrun::llWarning) lines.push_back("W " + message);
      // A line has one level, so at most one of these two tests adds it, and a logged line never
      // appears twice in the result.
      if (line.Level == kestrun::llError) lines.push_back("E " + message);
    }
    return lines;
  }

  // The findings on the case's file and the data folder the run had.
  std::vector<std::string> CheckLines(const RunCase& c) const {
    // Call this after RunLines for the same case: the data files are not written here but read
    // from the folder that call prepared. Called on its own, it would judge the instructions
    // against whatever the folder happens to hold, and the findings about missing files or unknown
    // columns would change.
    std::vector<std::string> lines;
    // The instructions are parsed from memory, while the data folder is read from disk. The parsed
    // file is a temporary that, before C++23, is gone when the loop body runs, so a finding has to
    // own its texts and must not refer into it.
    for (const kestrun::TCheckFinding& finding :
         kestrun::CheckInstructions(common::IniFile::Parse(kStarts + c.ini), Data())) {
      // Keeps the checker's order, although the test does not depend on it: findings are looked up
      // one at a time.
      lines.push_back(LineOf(finding));
    }
    return lines;
  }
};

// Every case is a problem the instruction file and its data folder show alone (a game's own files
// are the same in every case), so the checker must name each line the run counts against the mod;
// an error of the run is an error of the checker too.
TEST_F(CheckAgainstRunTest, FindingsNameEveryWarningAndErrorARunLogs) {
  // The texts are compared character for character, so rewording a message in the engine or the
  // checker means changing it here too. An entry gives the smallest instruction file that shows
  // its problem, plus whatever is needed to get that far. In "memory token beyond stored slots",
  // slot 1 is stored first so that a slot exists; reading 2DAMEMORY3 then falls back to the first
  // slot with a warning. With no slot stored, as in "memory token never stored", the run logs an
  // error instead and the token stays as the value.
  const std::vector<RunCase> cases = {
      {.name = "unused section",
       .ini = "LookupGameNumber=1\n[GFFlists]\nFile0=k.utc\n",
       .named = {{.finding = "W [GFFlists]: no list uses this section; did you mean [GFFList]?",
                  .run = {"W Ignoring section [GFFlists]: no list of the instruction file uses it."}}}},
      {.name = "empty table name",
       .ini = "[2DAList]\nTable0=\n",
       .named = {{.finding = "W [2DAList] Table0: names no file: the entry is skipped",
                  .run = {"W No  file was specified! Skipping it..."}}}},
      {.name = "unsafe table name",
       .ini = "[2DAList]\nTable0=..\\weapons.2da\n[..\\weapons.2da]\nAddRow0=a\n[a]\nlabel=x\n",
       .named = {{.finding = "E [2DAList] Table0: \"..\\weapons.2da\" is no plain file name: the entry is skipped",
                  .run = {"E Invalid file name \"..\\weapons.2da\" encountered, skipping..."}}}},
      {.name = "modifier key wrong case",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\naddrow0=add_blade\n[add_blade]\nlabel=Blade\n",
       .named = {{.finding = "W [weapons.2da] addrow0: names no modifier: a key holds AddRow, ChangeRow, AddColumn or "
                             "CopyRow, letter case included; did you mean \"AddRow0\"?",
                  .run = {"W Invalid modifier type \"addrow0\" found for modifier label \"add_blade\". Skipping..."}}}},
      {.name = "changerow no row",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nChangeRow0=cheaper\n[cheaper]\ncost=5\nRowIndex=0\n",
       .named = {{.finding = "E [cheaper] cost: no RowIndex, RowLabel or LabelIndex before this key names the row: the "
                             "modifier changes nothing",
                  .run = {"E No RowIndex/RowLabel identifier for row to modify found at top of modifier list! Unable "
                          "to apply modifier \"cheaper\"."}}}},
      {.name = "addcolumn existing column",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddColumn0=rarity\n[rarity]\nColumnLabel=cost\n",
       .data = {{"weapons.2da", kWeapons}},
       .named =
           {{.finding = "E [rarity] ColumnLabel: the data folder's weapons.2da has a column \"cost\" already: nothing "
                        "is added",
             .run = {"E A column with the label \"cost\" already exists in weapons.2da, unable to add new column!"}}}},
      {.name = "addcolumn bad store",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddColumn0=rarity\n[rarity]\nColumnLabel="
              "rarity\n2DAMEMORY1=X5\n[GFFList]\nFile0=k.utc\n[k.utc]\nHp=2DAMEMORY1\n",
       .named = {{.finding = "W [rarity] 2DAMEMORY1: \"X5\" selects nothing to store: ColumnLabel, I and a row index, "
                             "or L and a row label is expected",
                  .run = {"W Invalid column label passed to 2DAMEMORY1 key!",
                          "W Value \"\" could not be set in field \"Hp\" in k.utc, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "addrow unknown column",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=add_blade\n[add_blade]\nlabel=Blade\ncots=12\n",
       .data = {{"weapons.2da", kWeapons}},
       .named =
           {{.finding =
                 "W [add_blade] cots: the data folder's weapons.2da has no column \"cots\"; did you mean \"cost\"?",
             .run = {"W Invalid column label \"cots\" encountered! Skipping entry..."}}}},
      {.name = "addrow store before cell",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=add_blade\n[add_blade]\n2DAMEMORY1="
              "RowIndex\nlabel=Blade\n",
       .named = {{.finding = "W [add_blade] 2DAMEMORY1: before the first cell a storing key makes the row and is taken "
                             "for a column label, storing nothing: put it after a cell",
                  .run = {"W Invalid column label \"2DAMEMORY1\" encountered! Skipping entry..."}}}},
      {.name = "store wrong case",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=add_blade\n[add_blade]\nlabel=Blade\n2damemory1="
              "RowIndex\n",
       .named = {{.finding = "W [add_blade] 2damemory1: a run takes this key for a column label: a storing key begins "
                             "with 2DAMEMORY in upper case",
                  .run = {"W Invalid column label \"2damemory1\" encountered! Skipping entry..."}}}},
      {.name = "store bad slot",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=add_blade\n[add_blade]\nlabel=Blade\n2DAMEMORYx="
              "RowIndex\n[GFFList]\nFile0=k.utc\n[k.utc]\nHp=2DAMEMORY1\n",
       .named = {{.finding = "W [add_blade] 2DAMEMORYx: \"2DAMEMORYx\" names no memory slot: slot 1 is written instead",
                  .run = {"W Invalid memory token 2DAMEMORYx encountered, using first memory slot instead."}}}},
      {.name = "store unknown column",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=add_blade\n[add_blade]\nlabel=Blade\n2DAMEMORY1="
              "price\n[GFFList]\nFile0=k.utc\n[k.utc]\nHp=2DAMEMORY1\n",
       .data = {{"weapons.2da", kWeapons}},
       .named = {{.finding = "W [add_blade] 2DAMEMORY1: the data folder's weapons.2da has no column \"price\", so "
                             "nothing is stored",
                  .run = {"W Invalid column label \"price\" passed to 2DAMEMORY1 key!",
                          "W Value \"\" could not be set in field \"Hp\" in k.utc, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "memory token never stored",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nHp=2DAMEMORY1\n",
       .named = {{.finding = "E [k.utc] Hp: 2DAMEMORY1 is used, but no storing key stores it",
                  .run = {"E Invalid memory token 2DAMEMORY1 encountered, unable to insert a proper value in the 2da!",
                          "W Value \"2DAMEMORY1\" could not be set in field \"Hp\" in k.utc, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "memory token used before stored",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=first\nAddRow1=second\n[first]\ncost=2DAMEMORY1\n["
              "second]\nlabel=Axe\n2DAMEMORY1=RowIndex\n",
       .named =
           {{.finding = "E [first] cost: 2DAMEMORY1 is used before [second] stores it",
             .run = {"E Invalid memory token 2DAMEMORY1 encountered, unable to insert a proper value in the 2da!"}}}},
      {.name = "memory token beyond stored slots",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=first\n[first]\nlabel=Axe\n2DAMEMORY1=RowIndex\n["
              "GFFList]\nFile0=k.utc\n[k.utc]\nHp=2DAMEMORY1\nTag=2DAMEMORY3\n",
       .named = {{.finding = "E [k.utc] Tag: 2DAMEMORY3 is used, but no storing key stores it",
                  .run = {"W Invalid memory token 2DAMEMORY3 encountered, assuming first memory slot."}}}},
      {.name = "memory token bad",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nAddRow0=first\n[first]\nlabel=Axe\n2DAMEMORY1=RowIndex\n["
              "GFFList]\nFile0=k.utc\n[k.utc]\nHp=2DAMEMORY1\nTag=2DAMEMORYx\n",
       .named = {{.finding = "W [k.utc] Tag: \"2DAMEMORYx\" names no memory slot: slot 1 is read instead",
                  .run = {"W Invalid memory token 2DAMEMORYx encountered, assuming first memory slot."}}}},
      {.name = "strref token never set",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nHp=StrRef3\n",
       .named = {{.finding = "E [k.utc] Hp: StrRef3 is used, but [TLKList] sets no such token: a run writes 0",
                  .run = {"W Warning! Encountered StrRef token \"StrRef3\" in modifier list that was not present in "
                          "the TLKList! Value set to StrRef #0."}}}},
      {.name = "strref token set, other unset",
       .ini = "[TLKList]\nStrRef0=0\n[GFFList]\nFile0=k.utc\n[k.utc]\nHp=StrRef0\nTag=StrRef3\n",
       .data = {{"append.tlk", TlkBuilder().Add("Blade").Build()}},
       .named = {{.finding = "E [k.utc] Tag: StrRef3 is used, but [TLKList] sets no such token: a run writes 0",
                  .run = {"W Warning! Encountered StrRef token \"StrRef3\" in modifier list that was not present in "
                          "the TLKList! Value set to StrRef #0."}}}},
      {.name = "tlk no append",
       .ini = "[TLKList]\nStrRef0=0\n[GFFList]\nFile0=k.utc\n[k.utc]\nHp=StrRef0\n",
       .named = {{.finding = "E [TLKList] StrRef0: the data folder holds neither append.tlk nor appendf.tlk: the "
                             "tokens are left unset",
                  .run = {"E StrRef tokens are listed in the TLKList, but no append.tlk or appendf.tlk file was found "
                          "in DATA/! The tokens are left unset.",
                          "W Warning! Encountered StrRef token \"StrRef0\" in modifier list that was not present in "
                          "the TLKList! Value set to StrRef #0."}}}},
      {.name = "tlk replace missing",
       .ini = "[TLKList]\nReplace0=more.tlk\n[more.tlk]\n0=0\n",
       .named = {{.finding =
                      "E [TLKList] Replace0: \"more.tlk\" is not in the data folder: no entry is replaced from it",
                  .run = {"E Unable to locate file \"more.tlk\" to replace strings with, skipping..."}}}},
      {.name = "tlk replace bad line",
       .ini = "[TLKList]\nReplace0=more.tlk\n[more.tlk]\n0=x\nfoo=1\n",
       .data = {{"more.tlk", TlkBuilder().Add("Blade").Build()}},
       .named = {{.finding = "W [more.tlk] 0: a StrRef and an entry index are expected: the line is skipped",
                  .run = {"W Invalid replacement \"0=x\" for file more.tlk, a StrRef and an entry index are expected. "
                          "Skipping..."}},
                 {.finding = "W [more.tlk] foo: a StrRef and an entry index are expected: the line is skipped",
                  .run = {"W Invalid replacement \"foo=1\" for file more.tlk, a StrRef and an entry index are "
                          "expected. Skipping..."}}}},
      {.name = "tlk replace unreadable",
       .ini = "[TLKList]\nReplace0=more.tlk\n[more.tlk]\n0=0\n",
       .data = {{"more.tlk", "TLK V3.0"}},
       .named =
           {{.finding = "E [TLKList] Replace0: the data folder's more.tlk cannot be read (Unexpected end of file while "
                        "reading the TLK header. File is truncated!): no entry is replaced from it",
             .run = {"E Unable to read file \"more.tlk\": Unexpected end of file while reading the TLK header. File "
                     "is truncated! (TLK), skipping..."}}}},
      {.name = "tlk replace no section",
       .ini = "[TLKList]\nReplace0=more.tlk\n",
       .data = {{"more.tlk", TlkBuilder().Add("Blade").Build()}},
       .named = {{.finding = "W [TLKList] Replace0: the section [more.tlk] is missing: no entry is replaced from it",
                  .run = {"W No instruction section found for file more.tlk, skipping..."}}}},
      {.name = "gff missing section",
       .ini = "[GFFList]\nFile0=k.utc\nFile1=m.utc\n[m.utc]\nHp=3\n",
       .named = {{.finding = "W [GFFList] File0: the section [k.utc] is missing: the GFF list ends here, and the files "
                             "after it are not patched",
                  .run = {"W No instruction section found for file k.utc, skipping..."}}}},
      {.name = "gff unsafe name",
       .ini = "[GFFList]\nFile0=..\\k.utc\n[..\\k.utc]\nHp=3\n",
       .named = {{.finding = "E [GFFList] File0: \"..\\k.utc\" is no plain file name: the entry is skipped",
                  .run = {"E Invalid file name \"..\\k.utc\" encountered, skipping..."}}}},
      {.name = "gff empty value early",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nTag=\n",
       .named = {{.finding = "W [k.utc] Tag: an empty value is skipped in an early-form file, which empties no field",
                  .run = {"W Blank value encountered for GFF field label Tag, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "gff bad field type",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nFieldType=Strnig\nLabel=Gem\n",
       .named =
           {{.finding = "W [gem] FieldType: \"Strnig\" is no field type: the field is not added",
             .run = {"W Unable to add the field of section [gem] to k.utc: unknown field type \"Strnig\", skipping...",
                     "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "gff no field type",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nLabel=Gem\nValue=1\n",
       .named = {{.finding = "W [gem] FieldType: no field type: the field is not added",
                  .run = {"W Unable to add the field of section [gem] to k.utc: unknown field type \"\", skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "gff value out of range",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nFieldType=Byte\nLabel=Gem\nValue=300\n",
       .named = {{.finding = "W [gem] Value: \"300\" is not a whole number from 0 to 255 for a field of type BYTE: the "
                             "field is not added",
                  .run = {"W Unable to add the field of section [gem] to k.utc: \"300\" is not a whole number from 0 "
                          "to 255 for a field of type BYTE, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "gff bad label",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nFieldType=Byte\nLabel="
              "ThisLabelIsFarTooLong\nValue=3\n",
       .named = {{.finding = "W [gem] Label: the label \"ThisLabelIsFarTooLong\" is longer than 16 characters: the "
                             "field is not added",
                  .run = {"W Unable to add the field of section [gem] to k.utc: the label \"ThisLabelIsFarTooLong\" is "
                          "longer than 16 characters, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "gff empty label",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nFieldType=Byte\nValue=3\n",
       .named = {{.finding = "W [gem] Label: a field added to a struct needs a label (only a struct added to a list "
                             "has none): the field is not added",
                  .run = {"W Unable to add the field of section [gem] to k.utc: a field of type BYTE in a struct needs "
                          "a label; only a struct added to a list has none, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "gff missing field section",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n",
       .named = {{.finding = "W [k.utc] AddField0: the section [gem] is missing: no field is added",
                  .run = {"W Unable to add the field of section [gem] to k.utc: the section is missing, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "gff nest loop",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=outer\n[outer]\nFieldType=Struct\nLabel=Outer\nAddField0="
              "inner\n[inner]\nFieldType=List\nLabel=Inner\nAddField0=outer\n",
       .named = {{.finding = "W [inner] AddField0: the section [outer] nests itself ([k.utc] > [outer] > [inner] > "
                             "[outer]): the field is not added",
                  .run = {"W Unable to add the field of section [outer] to k.utc: the section is nested in itself "
                          "([k.utc] > [outer] > [inner] > [outer]), skipping..."}}}},
      {.name = "gff unknown key",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nFieldType=Byte\nLable=Gem\nValue=1\n",
       .named = {{.finding = "W [gem] Label: a field added to a struct needs a label (only a struct added to a list "
                             "has none): the field is not added",
                  .run = {"W Unable to add the field of section [gem] to k.utc: a field of type BYTE in a struct needs "
                          "a label; only a struct added to a list has none, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "gff byte with nested",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nFieldType=Byte\nLabel=Gem\nValue=1\nAddField0="
              "sub\n[sub]\nFieldType=Byte\nLabel=Sub\nValue=1\n",
       .named = {{.finding =
                      "W [gem] AddField0: a field of type Byte holds no fields: the sections it names are not added",
                  .run = {"W Unable to add the field of section [sub] to k.utc: section [gem] adds a Byte field, which "
                          "holds no fields, skipping..."}}}},
      {.name = "gff bad destination",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\n!Destination=modules\nHp=3\n",
       .named = {{.finding = "E [k.utc] !Destination: \"modules\" is neither override nor an archive below the game "
                             "folder: the file is skipped",
                  .run = {"E Invalid destination \"modules\" for file k.utc, skipping..."}}}},
      {.name = "gff unsafe filename",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\n!Filename=..\\k.utc\nHp=3\n",
       .named = {{.finding = "E [k.utc] !Filename: \"..\\k.utc\" is no plain file name: the entry is skipped",
                  .run = {"E Invalid file name \"..\\k.utc\" encountered, skipping...",
                          "W No valid ..\\k.utc file was opened, skipping..."}}}},
      {.name = "gff replace missing",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\n!ReplaceFile=1\nHp=3\n",
       .named =
           {{.finding =
                 "E [k.utc] !ReplaceFile: \"k.utc\" is not in the data folder: the mod's copy cannot replace the file",
             .run = {"E Unable to locate file \"k.utc\" to install, skipping...",
                     "W No valid k.utc file was opened, skipping..."}}}},
      {.name = "gff struct in list no label",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=item\n[item]\nFieldType=Struct\nPath=ItemList\nTypeId=x\n",
       .named = {{.finding = "W [item] TypeId: \"x\" is not a whole number from 0 to 4294967295 for a field of type "
                             "Struct: the field is not added",
                  .run = {"W Unable to add the field of section [item] to k.utc: \"x\" is not a whole number from 0 to "
                          "4294967295 for a field of type Struct, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "hack bad offset",
       .ini = "[HACKList]\nScript0=reward.ncs\n[reward.ncs]\nabc=7\n13=x\n",
       .data = {{"reward.ncs", std::string(20, '\0')}},
       .named = {{.finding = "W [reward.ncs] abc: a run reads only byte offsets in digits here: the key is skipped",
                  .run = {"W Invalid offset(abc) or value(7) modifier for file reward.ncs. Skipping..."}},
                 {.finding = "W [reward.ncs] 13: \"x\" is no number: the offset is skipped",
                  .run = {"W Invalid offset(13) or value(x) modifier for file reward.ncs. Skipping..."}}}},
      {.name = "hack missing file",
       .ini = "[HACKList]\nScript0=reward.ncs\n[reward.ncs]\n13=7\n",
       .named = {{.finding = "E [HACKList] Script0: \"reward.ncs\" is not in the data folder: it is not patched",
                  .run = {"E Unable to locate file \"reward.ncs\" to install, skipping..."}}}},
      {.name = "hack missing section",
       .ini = "[HACKList]\nScript0=reward.ncs\n",
       .data = {{"reward.ncs", std::string(20, '\0')}},
       .named = {{.finding = "W [HACKList] Script0: the section [reward.ncs] is missing: it is not patched",
                  .run = {"W No offsets found for file reward.ncs, skipping..."}}}},
      {.name = "hack unsafe",
       .ini = "[HACKList]\nScript0=..\\reward.ncs\n[..\\reward.ncs]\n1=7\n",
       .named = {{.finding = "E [HACKList] Script0: \"..\\reward.ncs\" is no plain file name: the entry is skipped",
                  .run = {"E Invalid file name \"..\\reward.ncs\" encountered, skipping..."}}}},
      {.name = "install unsafe location",
       .ini = "[InstallList]\ninstall_up=..\\elsewhere\n[install_up]\nFile0=icon.tga\n",
       .data = {{"icon.tga", "TGA"}},
       .named = {{.finding = "E [InstallList] install_up: \"..\\elsewhere\" is no install location below the game "
                             "folder: its files are not installed",
                  .run = {"E Invalid install location \"..\\elsewhere\" encountered! Skipping..."}}}},
      {.name = "install missing file",
       .ini = "[InstallList]\ninstall_override=override\n[install_override]\nFile0=icon.tga\n",
       .named = {{.finding = "W [install_override] File0: \"icon.tga\" is not in the data folder: it is not installed",
                  .run = {"W Unable to copy file \"icon.tga\", file does not exist!"}}}},
      {.name = "install missing section",
       .ini = "[InstallList]\ninstall_override=override\n",
       .named =
           {{.finding =
                 "W [InstallList] install_override: the section [install_override] is missing: no file is installed",
             .run = {"W No install instructions (install_override) found for folder override."}}}},
      {.name = "install unsafe file",
       .ini = "[InstallList]\ninstall_override=override\n[install_override]\nFile0=..\\icon.tga\n",
       .named = {{.finding = "E [install_override] File0: \"..\\icon.tga\" is no plain file name: the entry is skipped",
                  .run = {"E Invalid file name \"..\\icon.tga\" encountered, skipping..."}}}},
      {.name = "install archive bad type",
       .ini = "[InstallList]\ninstall_harbor=modules\\harbor.mod\n[install_harbor]\nFile0=readme.txt\n",
       .data = {{"readme.txt", "Read me"}},
       .named =
           {{.finding =
                 "E [install_harbor] File0: \"readme.txt\" has no resource type an archive knows: it is not installed",
             .run = {"E Unknown resource type of file \"readme.txt\", unable to place it in modules\\harbor.mod, "
                     "skipping..."}}}},
      {.name = "install archive long name",
       .ini = "[InstallList]\ninstall_harbor=modules\\harbor.mod\n[install_harbor]\nFile0=DK_AKHA_GiveArmor.ncs\n",
       .data = {{"DK_AKHA_GiveArmor.ncs", "NCS"}},
       .named = {{.finding = "W [install_harbor] File0: \"DK_AKHA_GiveArmor.ncs\" is longer than a resource name of 16 "
                             "characters: it is placed under its first 16",
                  .run = {"W The name of file \"DK_AKHA_GiveArmor.ncs\" is longer than a resource name of 16 "
                          "characters: it is placed in modules\\harbor.mod as \"DK_AKHA_GiveArmo.ncs\"."}}}},
      {.name = "ssf unknown slot",
       .ini = "[SSFList]\nFile0=keeper.ssf\n[keeper.ssf]\nSelectd 2=4\nDeath=x\n",
       .named = {{.finding =
                      "W [keeper.ssf] Selectd 2: names no sound slot: the key is skipped; did you mean \"Selected 2\"?",
                  .run = {"W Unknown sound slot \"Selectd 2\" in section [keeper.ssf], skipping..."}},
                 {.finding = "W [keeper.ssf] Death: \"x\" is no StrRef: the slot is not set",
                  .run = {"W Invalid value \"x\" for sound slot \"Death\" in section [keeper.ssf], a StrRef is "
                          "expected. Skipping...",
                          "W No changes could be applied to sound set keeper.ssf."}}}},
      {.name = "ssf missing section",
       .ini = "[SSFList]\nFile0=keeper.ssf\n",
       .named = {{.finding = "W [SSFList] File0: the section [keeper.ssf] is missing: the sound set is not changed",
                  .run = {"W No instruction section found for file keeper.ssf, skipping..."}}}},
      {.name = "ssf bad destination",
       .ini = "[SSFList]\nFile0=keeper.ssf\n[keeper.ssf]\n!Destination=modules\nDeath=4\n",
       .named = {{.finding = "E [keeper.ssf] !Destination: \"modules\" is neither override nor an archive below the "
                             "game folder: the file is skipped",
                  .run = {"E Invalid destination \"modules\" for file keeper.ssf, skipping..."}}}},
      {.name = "ssf replace missing",
       .ini = "[SSFList]\nReplace0=keeper.ssf\n[keeper.ssf]\nDeath=4\n",
       .named = {{.finding = "E [SSFList] Replace0: \"keeper.ssf\" is not in the data folder: the mod's copy cannot "
                             "replace the file",
                  .run = {"E Unable to locate file \"keeper.ssf\" to install, skipping...",
                          "W No valid keeper.ssf file was opened, skipping..."}}}},
      {.name = "ssf unsafe",
       .ini = "[SSFList]\nFile0=..\\keeper.ssf\n[..\\keeper.ssf]\nDeath=4\n",
       .named = {{.finding = "E [SSFList] File0: \"..\\keeper.ssf\" is no plain file name: the entry is skipped",
                  .run = {"E Invalid file name \"..\\keeper.ssf\" encountered, skipping..."}}}},
      {.name = "compile not nss",
       .ini = "[CompileList]\nFile0=k_reward.txt\n",
       .named = {{.finding = "E [CompileList] File0: \"k_reward.txt\" is no script source (.nss): it is skipped",
                  .run = {"E Invalid script source name \"k_reward.txt\" (File0), a script source ends in .nss, "
                          "skipping..."}}}},
      {.name = "compile missing",
       .ini = "[CompileList]\nFile0=k_reward.nss\n",
       .named = {{.finding = "E [CompileList] File0: \"k_reward.nss\" is not in the data folder: it is not compiled",
                  .run = {"E Unable to locate script source \"k_reward.nss\" to compile, skipping..."}}}},
      {.name = "compile unsafe",
       .ini = "[CompileList]\nFile0=..\\k_reward.nss\n",
       .named = {{.finding = "E [CompileList] File0: \"..\\k_reward.nss\" is no plain file name: the entry is skipped",
                  .run = {"E Invalid file name \"..\\k_reward.nss\" encountered, skipping..."}}}},
      {.name = "compile bad destination",
       .ini = "[CompileList]\nFile0=k_reward.nss\n[k_reward.nss]\n!Destination=modules\n",
       .data = {{"k_reward.nss", "void main() {}\n"}, {"k_reward.ncs", "NCS"}},
       .named = {{.finding = "E [k_reward.nss] !Destination: \"modules\" is neither override nor an archive below the "
                             "game folder: the file is skipped",
                  .run = {"E Invalid destination \"modules\" for file k_reward.ncs, skipping..."}}}},
      {.name = "struct root no label",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=s\n[s]\nFieldType=Struct\n",
       .named = {{.finding = "W [s] Label: a field added to a struct needs a label (only a struct added to a list has "
                             "none): the field is not added",
                  .run = {"W Unable to add the field of section [s] to k.utc: a field of type Struct in a struct needs "
                          "a label; only a struct added to a list has none, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "byte into list",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=l\n[l]\nFieldType=List\nLabel=L\nAddField0=b\n[b]\nFieldType="
              "Byte\nValue=1\n",
       .named = {{.finding = "W [b] FieldType: a list takes only structs without a label: the field is not added",
                  .run = {"W Unable to add the field of section [b] to k.utc: the list \"L\" takes only structs "
                          "without a label, not a field of type BYTE, skipping..."}}}},
      {.name = "labelled struct into list",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=l\n[l]\nFieldType=List\nLabel=L\nAddField0=b\n[b]\nFieldType="
              "Struct\nLabel=S\n",
       .named = {{.finding = "W [b] Label: a list takes only structs without a label: the field is not added",
                  .run = {"W Unable to add the field of section [b] to k.utc: the list \"L\" takes only structs "
                          "without a label, not a field of type Struct labelled \"S\", skipping..."}}}},
      {.name = "empty struct",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=s\n[s]\nFieldType=Struct\nLabel=S\nAddField0=b\n[b]"
              "\nFieldType=Byte\nLabel=B\nValue=x\n",
       .named = {{.finding = "W [b] Value: \"x\" is not a whole number from 0 to 255 for a field of type BYTE: the "
                             "field is not added",
                  .run = {"W Unable to add the field of section [b] to k.utc: \"x\" is not a whole number from 0 to "
                          "255 for a field of type BYTE, skipping...",
                          "W Struct \"S\" added by section [s] got no field in k.utc and was left out.",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "gff empty entry",
       .ini = "[GFFList]\nFile0=\n",
       .named = {{.finding = "W [GFFList] File0: the section [] is missing: the GFF list ends here, and the files "
                             "after it are not patched",
                  .run = {"W No instruction section found for file , skipping..."}}}},
      {.name = "ssf token unset",
       .ini = "[SSFList]\nFile0=keeper.ssf\n[keeper.ssf]\nDeath=StrRef9\n",
       .named = {{.finding = "E [keeper.ssf] Death: StrRef9 is used, but [TLKList] sets no such token: a run writes 0",
                  .run = {"W Warning! Encountered StrRef token \"StrRef9\" in modifier list that was not present in "
                          "the TLKList! Value set to StrRef #0."}}}},
      {.name = "hack token unset",
       .ini = "[HACKList]\nScript0=reward.ncs\n[reward.ncs]\n13=2DAMEMORY1\n",
       .data = {{"reward.ncs", std::string(20, '\0')}},
       .named = {{.finding = "E [reward.ncs] 13: 2DAMEMORY1 is used, but no storing key stores it",
                  .run = {"E Invalid memory token 2DAMEMORY1 encountered, unable to insert a proper value in the 2da!",
                          "W Invalid offset(13) or value(2DAMEMORY1) modifier for file reward.ncs. Skipping..."}}}},
      {.name = "gff list goes on",
       .ini = "[GFFList]\nFile0=m.utc\nFile1=k.utc\n[k.utc]\nHp=StrRef4\n",
       .named = {{.finding = "W [GFFList] File0: the section [m.utc] is missing: the GFF list ends here, and the files "
                             "after it are not patched",
                  .run = {"W No instruction section found for file m.utc, skipping..."}}}},
      {.name = "tlk replace beyond",
       .ini = "[TLKList]\nReplace0=more.tlk\n[more.tlk]\n0=5\n",
       .data = {{"more.tlk", TlkBuilder().Add("Blade").Build()}},
       .named =
           {{.finding =
                 "E [more.tlk] 0: entry 5 is beyond the 1 entries of the data folder's more.tlk: the line is skipped",
             .run = {"E Entry 5 is beyond the 1 entries of more.tlk, unable to replace StrRef 0 of dialog.tlk with it, "
                     "skipping..."}}}},
      {.name = "locstring bad strref",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nFieldType=ExoLocString\nLabel=Gem\nStrRef=abc\n",
       .named = {{.finding = "W [gem] StrRef: \"abc\" is not a StrRef (a whole number, or -1 for none) for a field of "
                             "type CExoLocString: the field is not added",
                  .run = {"W Unable to add the field of section [gem] to k.utc: \"abc\" is not a StrRef (a whole "
                          "number, or -1 for none) for a field of type CExoLocString, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "orientation bad",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nFieldType=Orientation\nLabel=Gem\nValue=1|2\n",
       .named = {{.finding = "W [gem] Value: \"1|2\" is not 4 numbers separated by \"|\" for a field of type "
                             "Orientation: the field is not added",
                  .run = {"W Unable to add the field of section [gem] to k.utc: \"1|2\" is not 4 numbers separated by "
                          "\"|\" for a field of type Orientation, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "lang huge",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nFieldType=ExoLocString\nLabel="
              "Gem\nlang99999999999=x\n",
       .named = {{.finding = "W [gem] lang99999999999: names no language id: the field is not added",
                  .run = {"W Unable to add the field of section [gem] to k.utc: \"lang99999999999\" names no language "
                          "id, skipping...",
                          "W No changes could be applied to GFF file k.utc."}}}},
      {.name = "addfield value token unset",
       .ini = "[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=gem\n[gem]\nFieldType=Int\nLabel=Gem\nValue=StrRef5\n",
       .named = {{.finding = "E [gem] Value: StrRef5 is used, but [TLKList] sets no such token: a run writes 0",
                  .run = {"W Warning! Encountered StrRef token \"StrRef5\" in modifier list that was not present in "
                          "the TLKList! Value set to StrRef #0."}}}},
      {.name = "install folder empty key",
       .ini = "[InstallList]\ninstall_override=override\n[install_override]\nFile0=\n",
       .named = {{.finding = "W [install_override] File0: \"\" is not in the data folder: it is not installed",
                  .run = {"W Unable to copy file \"\", file does not exist!"}}}},
      {.name = "changerow memory row unset",
       .ini = "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nChangeRow0=c\n[c]\nRowIndex=2DAMEMORY2\ncost=3\n",
       .named =
           {{.finding = "E [c] RowIndex: 2DAMEMORY2 is used, but no storing key stores it",
             .run = {"E Invalid memory token 2DAMEMORY2 encountered, unable to insert a proper value in the 2da!"}}}},
  };
  // The checks in this loop are EXPECT and not ASSERT, so a failing case is reported and the next
  // one still runs; one pass shows all the entries that disagree.
  for (const RunCase& c : cases) {
    // Adds the case's name to the failures reported until the end of this iteration. Without it a
    // failure would point to the same few lines of the loop whichever entry caused it.
    SCOPED_TRACE(c.name);
    // Must stay ahead of the check below: this call replaces the data folder, and the check reads
    // it. In the other order a case would be checked against the files of the case before it.
    const std::vector<std::string> run = RunLines(c);
    const std::vector<std::string> found = CheckLines(c);
    // Gathers the run lines of all the findings into one list, so that the log can be compared as
    // a whole and not finding by finding.
    std::vector<std::string> named;
    for (const Named& n : c.named) {
      // Tests for presence alone, so the checker may say more than the table lists. In "gff
      // unknown key" the table names the missing Label, and whatever else the checker reports
      // about the misspelt "Lable" is not compared. An entry therefore does not prove that its
      // findings are complete.
      EXPECT_NE(std::find(found.begin(), found.end(), n.finding), found.end()) << n.finding;
      for (const std::string& line : n.run) {
        // Reads as "an error in the run requires an error from the checker". The reverse is
        // allowed: for "strref token never set" the checker reports an error while the run logs a
        // warning, and the first half of the condition lets that pass. What fails is a run line
        // starting with "E" beside a finding starting with "W".
        EXPECT_TRUE(line[0] != 'E' || n.finding[0] == 'E') << line;
        named.push_back(line);
      }
    }
    // Compares the whole log, which is what makes the table binding. A warning that no finding
    // lists, an expected line that never came, a line logged twice or a changed order all fail
    // here. For "hack bad offset" the log must hold exactly two lines, the one for abc before the
    // one for 13. An entry without findings would demand a run with no warnings or errors at all.
    EXPECT_EQ(run, named);
  }
}

} // namespace
