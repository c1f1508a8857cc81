#include "patcher/twoda/TwoDAModifiers.h"

#include "common/Errors.h"
#include "tests/patcher_twoda/FakeModifierHost.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kestrun::T2DAModifiers;
using testsupport::TwoDABuilder;
using twodatest::Debug;
using twodatest::Error;
using twodatest::Warning;

// Names the modifier method to run, so that a case can be stored as plain data and turned into a
// call by Apply.
enum class Kind { AddRow, ChangeRow, AddColumn, CopyRow };

// The table every case starts from: rows "label|cells...". Row labels 0 to 3; the "label" column
// holds alpha twice; Cost holds ****, -5, 12 and abc; Name holds 1234, the number StrRef5 stands for.
const std::vector<std::string> kColumns = {"label", "Cost", "Level", "Name"};
// Rows() returns the same form, so the two compare directly. The values are picked for the number
// rules: in Cost only 12 can lead to a next highest value, 13, since **** and abc are not numbers
// and -5 is lower. Level 7 in row 0 and 3 in row 2 are the starting points for inc(): inc(2) gives
// 9 and inc(1) gives 4.
const std::vector<std::string> kRows = {
    "0|alpha|****|7|Sword",
    "1|beta|-5|****|Blade",
    "2|alpha|12|3|Bow",
    "3|gamma|abc|1|1234",
};

// Keys that show where a cell value is resolved: an unknown StrRef token and a 2DAMEMORY token for
// columns that do not exist, then a 2DAMEMORY token for a column that does. The cases that use
// them keep "StrRef5" in slot 1, which is stored as it is: a slot's content is not resolved again.
const std::string kResolvingKeys = "nothing=StrRef9\nnone=2DAMEMORY1\nName=2DAMEMORY1\n";
// Expected ahead of the missing-column warning for the same key, which proves that the token is
// handled before the column is looked up.
const std::string kUnknownStrRef9 = Warning(
    "Warning! Encountered StrRef token \"StrRef9\" in modifier list that was not present in the TLKList! Value set "
    "to StrRef #0.");
// Follows the StrRef warning, since the value of that key is already replaced by 0 when the lookup
// fails.
const std::string kNoColumnNothing = Warning("Invalid column label \"nothing\" encountered! Skipping entry...");
// Stands alone for its key: no line about reading slot 1 may come before it, because a key without
// a column never gets as far as the slot.
const std::string kNoColumnNone = Warning("Invalid column label \"none\" encountered! Skipping entry...");
// Slot 1 is the first element of the host's Memory. The cell must end up as the text StrRef5; a
// second resolution would turn it into 1234.
const std::string kSlotOneRead = Debug("Found a 2DAMEMORY1 value, substituting with value \"StrRef5\" in memory...");

// Builds the table from kRows, so the loaded content and the expected content come from one
// source. Changing kRows changes the input of each case that starts here, along with the rows it
// expects to stay as they were.
TwoDABuilder BaseTable() {
  TwoDABuilder builder;
  builder.Columns(kColumns);
  for (const std::string& row : kRows) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Each pass cuts the text between start and the next bar. For "0|alpha|****|7|Sword" the loop
    // yields 0, alpha, **** and 7, and stops when no bar is left.
    for (size_t bar = row.find('|'); bar != std::string::npos; bar = row.find('|', start)) {
      parts.push_back(row.substr(start, bar - start));
      start = bar + 1;
    }
    // The last field has no bar after it, so the loop never reaches it; without this line Sword
    // would be lost and the row would be one cell short.
    parts.push_back(row.substr(start));
    // The first field is the row label, the rest are the cells in the order of kColumns.
    builder.Row(parts[0], std::vector<std::string>(parts.begin() + 1, parts.end()));
  }
  return builder;
}

// Holds the host and the modifiers under test, and turns the loaded table into strings. The usual
// order is Given, then Apply or a direct modifier call, then the comparisons. GoogleTest creates a
// new fixture for each test, so nothing carries over between tests, only between repeated Given
// calls inside one.
class ModifierTest : public testsupport::TempFolderTest {
protected:
  // Loads `table`, reads the instruction file `ini` and presets the memory slots.
  void Given(const TwoDABuilder& table, const std::string& ini, std::vector<std::string> memory = {}) {
    // The file name matters: the expected log lines and error messages contain "test.2da".
    host.Table.LoadFromFile(tmp.Write("test.2da", table.Build()));
    host.Ini = common::IniFile::Parse(ini);
    // Replaces the slots as a whole, so leaving the argument out empties them. Log and Extended
    // are not touched here; a test that calls Given in a loop keeps its earlier log lines and has
    // to set Extended itself.
    host.Memory = std::move(memory);
    // StrRef5 is the one known token and becomes 1234. StrRef9 is left out on purpose, so that it
    // takes the path for unknown tokens.
    host.StrRefs = {{5, 1234}};
  }

  // Passes the section to the method that belongs to the kind. Exceptions are not caught here; the
  // test for numbers that do not fit relies on them reaching its own handler.
  void Apply(Kind kind, const std::string& section) {
    switch (kind) {
      case Kind::AddRow:
        modifiers.ApplyAddRow(section);
        break;
      case Kind::ChangeRow:
        modifiers.ApplyChangeRow(section);
        break;
      case Kind::AddColumn:
        modifiers.ApplyAddColumn(section);
        break;
      case Kind::CopyRow:
        modifiers.ApplyCopyRow(section);
        break;
    }
  }

  // Reads the live table into the "label|cells..." form of kRows. Cells follow in column order, so
  // a column added at the end shows up as one more field in each row: "0|alpha|****|7|Sword"
  // becomes "0|alpha|****|7|Sword|0".
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < host.Table.RowCount(); ++r) {
      std::string row = host.Table.GetRowLabel(r);
      for (int32_t c = 0; c < host.Table.ColumnCount(); ++c) row += "|" + host.Table.GetCellValue(r, c);
      rows.push_back(row);
    }
    return rows;
  }

  // Column labels do not appear in Rows(), so they are read separately; a column with the right
  // cells but a wrong label would otherwise go unnoticed.
  std::vector<std::string> Columns() const {
    std::vector<std::string> columns;
    for (int32_t c = 0; c < host.Table.ColumnCount(); ++c) columns.push_back(host.Table.GetColumnLabel(c));
    return columns;
  }

  // Must stay declared before modifiers: members are constructed in order of declaration and
  // destroyed in reverse, so the host exists for as long as the object that was given it.
  twodatest::TFakeModifierHost host;
  T2DAModifiers modifiers{host};
};

// One row of the case list, filled by position. The members with defaults may be left out at the
// end, which means no slots before or after and no new column. A case that needs only newColumns
// still writes {} for both slot lists to reach it.
struct ModifierCase {
  std::string name;
  Kind kind;
  // The order of the lines is part of the input: the same keys in another order can give another
  // row, another log or an error.
  std::string section;                  // the lines of the modifier section [m]
  // Keyed by row index, counted from 0. Index 4 is the first row after the four of kRows, and an
  // empty map states that no row may change.
  std::map<size_t, std::string> rows;   // rows that differ from kRows afterwards, new rows included
  std::vector<std::string> log;         // every log line, in order
  // Compared with its length, so slots skipped on the way count too: storing 1 in slot 2 of an
  // empty memory gives {"", "1"}, while slot 0 shares the first element with slot 1.
  std::vector<std::string> memory = {}; // the slots afterwards
  std::vector<std::string> memoryBefore = {};
  std::vector<std::string> newColumns = {}; // labels added after kColumns
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the raw bytes of the struct instead of the name of the case.
void PrintTo(const ModifierCase& c, std::ostream* os) { *os << c.name; }

// Lays the differences of a case over kRows, so a case lists only what changes while the
// comparison still covers the whole table.
std::vector<std::string> Expected(const ModifierCase& c) {
  std::vector<std::string> rows = kRows;
  for (const auto& [index, row] : c.rows) {
    // Index 4 equals the starting size, so the list grows to five before the row is assigned;
    // indexes 0 to 3 overwrite in place.
    if (index >= rows.size()) rows.resize(index + 1);
    rows[index] = row;
  }
  return rows;
}

// The cases are grouped by modifier, and many come in pairs that differ only in key order. With
// RowLabel=high() first, the labels 0 to 3 are scanned and the new label is 4. After Cost=1 the
// row already exists under label 4, so the same key gives 5. Likewise a 2DAMEMORY key ahead of the
// first cell key of AddRow is taken for a column label, and CopyRow stores index 0 of the source
// before the copy but index 4 of the new row after it. Names must be unique and made of letters
// and digits, since they become test names.
const ModifierCase kCases[] = {
    // --- AddRow ---
    {"AddRowValueForms",
     Kind::AddRow,
     "label=2DAMEMORY1\nCost=high()\nLevel=\nName=StrRef5\n",
     {{4, "4|delta|13|****|1234"}},
     {Debug("Adding new row (index 4) to 2DA file test.2da..."),
      Debug("Found a 2DAMEMORY1 value, substituting with value \"delta\" in memory..."),
      Debug("Setting added row column Cost to next HIGHEST value 13.")},
     {"delta"},
     {"delta"}},
    {"AddRowLabelHighFirstCountsOnlyExistingLabels",
     Kind::AddRow,
     "RowLabel=high()\nCost=1\n",
     {{4, "4|****|1|****|****"}},
     {Debug("Setting row label to next HIGHEST value 4."), Debug("Adding new row (index 4) to 2DA file test.2da...")}},
    {"AddRowLabelHighAfterACellCountsTheNewRow",
     Kind::AddRow,
     "Cost=1\nRowLabel=high()\n",
     {{4, "5|****|1|****|****"}},
     {Debug("Adding new row (index 4) to 2DA file test.2da..."), Debug("Setting row label to next HIGHEST value 5.")}},
    {"AddRowStoringKeysCountOnlyOnceTheRowExists",
     Kind::AddRow,
     "2DAMEMORY1=RowIndex\nCost=1\n2DAMEMORY3=RowIndex\n2DAMEMORY0=Cost\n2DAMEMORY2=RowLabel\n2DAMEMORYx=nothing\n"
     "2damemory1=Cost\n",
     {{4, "4|****|1|****|****"}},
     {Debug("Adding new row (index 4) to 2DA file test.2da..."),
      Warning("Invalid column label \"2DAMEMORY1\" encountered! Skipping entry..."),
      Debug("Found a 2DAMEMORY3 token! Storing value \"4\" from 2da to memory..."),
      Debug("Found a 2DAMEMORY0 token! Storing value \"1\" from 2da to memory..."),
      Debug("Found a 2DAMEMORY2 token! Storing value \"4\" from 2da to memory..."),
      Warning("Invalid memory token 2DAMEMORYx encountered, using first memory slot instead."),
      Warning("Invalid column label \"nothing\" passed to 2DAMEMORYx key!"),
      Warning("Invalid column label \"2damemory1\" encountered! Skipping entry...")},
     {"1", "4", "4"}},
    {"AddRowExclusiveMatchChangesThatRowInstead",
     Kind::AddRow,
     "ExclusiveColumn=label\nlabel=beta\nCost=9\nLevel=high()\nName=\n2DAMEMORY2=RowIndex\nRowLabel=zz\n",
     {{1, "1|beta|9|****|****"}},
     {Debug("Matching value in column label found for existing row 1..."),
      Debug("New Exclusive row matched line 1 in 2DA file test.2da, modifying existing line instead."),
      Debug("Found a 2DAMEMORY2 token! Storing value \"1\" from 2da to memory...")},
     {"", "1"}},
    {"AddRowExclusiveWithoutMatchAddsTheRow",
     Kind::AddRow,
     "ExclusiveColumn=label\nlabel=omega\n",
     {{4, "4|omega|****|****|****"}},
     {Debug("Adding new row (index 4) to 2DA file test.2da...")}},
    {"AddRowExclusiveColumnMustMatchLetterCase",
     Kind::AddRow,
     "ExclusiveColumn=LABEL\nlabel=beta\n",
     {{4, "4|beta|****|****|****"}},
     {Warning("Invalid Exclusive column label \"LABEL\" specified, ignoring..."),
      Debug("Adding new row (index 4) to 2DA file test.2da...")}},
    {"AddRowExclusiveValueIsComparedAsWritten",
     Kind::AddRow,
     "ExclusiveColumn=Name\nName=StrRef5\n",
     {{4, "4|****|****|****|1234"}},
     {Debug("Adding new row (index 4) to 2DA file test.2da...")}},
    {"AddRowExclusiveWithoutValueAddsNothing",
     Kind::AddRow,
     "ExclusiveColumn=Name\nCost=3\n",
     {},
     {Error("No value has been assigned to column Name for new 2DA line in modifier \"m\" with Exclusive checking "
            "enabled! Skipping line..."),
      Warning("Error locating row when trying to modify existing Exclusive row in modifier \"m\".")}},
    {"AddRowExclusiveAfterTheRowIsAColumnLabel",
     Kind::AddRow,
     "Cost=3\nExclusiveColumn=label\n",
     {{4, "4|****|3|****|****"}},
     {Debug("Adding new row (index 4) to 2DA file test.2da..."),
      Warning("Invalid column label \"ExclusiveColumn\" encountered! Skipping entry...")}},
    // A value is resolved in two steps around the column lookup: an unknown StrRef warns before the
    // column is looked up, a 2DAMEMORY token is read only for a column that exists, and a slot's
    // content is never resolved again.
    {"AddRowResolvesAroundTheColumnLookup",
     Kind::AddRow,
     "Cost=1\n" + kResolvingKeys,
     {{4, "4|****|1|****|StrRef5"}},
     {Debug("Adding new row (index 4) to 2DA file test.2da..."), kUnknownStrRef9, kNoColumnNothing, kNoColumnNone,
      kSlotOneRead},
     {"StrRef5"},
     {"StrRef5"}},
    {"AddRowExclusiveMatchResolvesAroundTheColumnLookup",
     Kind::AddRow,
     "ExclusiveColumn=label\nlabel=beta\n" + kResolvingKeys,
     {{1, "1|beta|-5|****|StrRef5"}},
     {Debug("Matching value in column label found for existing row 1..."), kUnknownStrRef9, kNoColumnNothing,
      kNoColumnNone, kSlotOneRead,
      Debug("New Exclusive row matched line 1 in 2DA file test.2da, modifying existing line instead.")},
     {"StrRef5"},
     {"StrRef5"}},
    {"AddRowWhoseKeysAreAllIgnoredAddsNothing",
     Kind::AddRow,
     "ExclusiveColumn=Missing\nRowLabel=\n",
     {},
     {Warning("Invalid Exclusive column label \"Missing\" specified, ignoring...")}},

    // --- ChangeRow ---
    {"ChangeRowIndexOutsideTheTableEndsAtTheNextKey",
     Kind::ChangeRow,
     "RowIndex=4\nCost=1\n",
     {},
     {Error("No RowIndex/RowLabel identifier for row to modify found at top of modifier list! Unable to apply "
            "modifier \"m\".")}},
    {"ChangeRowIndexFromMemoryAndValuesAsWritten",
     Kind::ChangeRow,
     "RowIndex=2DAMEMORY1\nCost=high()\nLevel=inc(2)\nName=\nlabel=StrRef5\n",
     {{2, "2|1234|high()|inc(2)|****"}},
     {Debug("Found a 2DAMEMORY1 value, substituting with value \"2\" in memory..."),
      Debug("Modifying line (index 2) in 2DA file test.2da...")},
     {"2"},
     {"2"}},
    {"ChangeRowResolvesAroundTheColumnLookup",
     Kind::ChangeRow,
     "RowIndex=1\n" + kResolvingKeys,
     {{1, "1|beta|-5|****|StrRef5"}},
     {Debug("Modifying line (index 1) in 2DA file test.2da..."), kUnknownStrRef9, kNoColumnNothing, kNoColumnNone,
      kSlotOneRead},
     {"StrRef5"},
     {"StrRef5"}},
    {"ChangeRowByHexIndex",
     Kind::ChangeRow,
     "RowIndex=0x1\nCost=0\n",
     {{1, "1|beta|0|****|Blade"}},
     {Debug("Modifying line (index 1) in 2DA file test.2da...")}},
    {"ChangeRowByLabelThenAnIdentifierIsAColumnLabel",
     Kind::ChangeRow,
     "RowLabel=3\nCost=x\nRowIndex=1\n",
     {{3, "3|gamma|x|1|1234"}},
     {Debug("Modifying line (index 3) in 2DA file test.2da..."),
      Warning("Invalid column label \"RowIndex\" encountered! Skipping entry...")}},
    {"ChangeRowLabelIndexTakesTheLastMatch",
     Kind::ChangeRow,
     "LabelIndex=alpha\nCost=5\n",
     {{2, "2|alpha|5|3|Bow"}},
     {Warning("Warning, multiple rows matching Label Index found! Last found row will be used..."),
      Debug("Multiple matches for specified Label Index, previously found row 0, now found row 2."),
      Debug("Modifying line (index 2) in 2DA file test.2da...")}},
    {"ChangeRowLabelIndexWithoutMatchEndsTheModifier",
     Kind::ChangeRow,
     "LabelIndex=nobody\nCost=5\n",
     {},
     {Error("No RowIndex/RowLabel identifier for row to modify found at top of modifier list! Unable to apply "
            "modifier \"m\".")}},
    {"ChangeRowStoresValuesOfTheNamedRow",
     Kind::ChangeRow,
     "RowIndex=3\n2DAMEMORY1=RowLabel\n2DAMEMORY2=LABEL\n2DAMEMORY3=nothing\n",
     {},
     {Debug("Modifying line (index 3) in 2DA file test.2da..."),
      Debug("Found a 2DAMEMORY1 token! Storing value \"3\" from 2da to memory..."),
      Debug("Found a 2DAMEMORY2 token! Storing value \"gamma\" from 2da to memory..."),
      Warning("Invalid column label \"nothing\" passed to 2DAMEMORY3 key!")},
     {"3", "gamma", ""}},
    {"ChangeRowStoringKeyBeforeTheRowEndsTheModifier",
     Kind::ChangeRow,
     "2DAMEMORY1=RowLabel\nRowIndex=3\nCost=1\n",
     {},
     {Error("No RowIndex/RowLabel identifier for row to modify found at top of modifier list! Unable to apply "
            "modifier \"m\".")}},

    // --- AddColumn ---
    {"AddColumnRowKeysAndDefault",
     Kind::AddColumn,
     "ColumnLabel=cost\nI2=5\nDefaultValue=0\nI0=\nL3=2DAMEMORY1\nI1=2DAMEMORY1\n",
     {{0, "0|alpha|****|7|Sword|0"},
      {1, "1|beta|-5|****|Blade|2DAMEMORY1"},
      {2, "2|alpha|12|3|Bow|5"},
      {3, "3|gamma|abc|1|1234|m"}},
     {Debug("Adding new column to 2DA file test.2da..."),
      Debug("Found a 2DAMEMORY1 value, substituting with value \"m\" in memory...")},
     {"m"},
     {"m"},
     {"cost"}},
    {"AddColumnDefaultBeforeTheLabelIsIgnored",
     Kind::AddColumn,
     "DefaultValue=x\nColumnLabel=New\nI2=5\n",
     {{0, "0|alpha|****|7|Sword|****"},
      {1, "1|beta|-5|****|Blade|****"},
      {2, "2|alpha|12|3|Bow|5"},
      {3, "3|gamma|abc|1|1234|****"}},
     {Debug("Adding new column to 2DA file test.2da...")},
     {},
     {},
     {"New"}},
    {"AddColumnDefaultBeforeARowKeyOrAfter",
     Kind::AddColumn,
     "ColumnLabel=New\nDefaultValue=0\nI2=5\n",
     {{0, "0|alpha|****|7|Sword|0"},
      {1, "1|beta|-5|****|Blade|0"},
      {2, "2|alpha|12|3|Bow|5"},
      {3, "3|gamma|abc|1|1234|0"}},
     {Debug("Adding new column to 2DA file test.2da...")},
     {},
     {},
     {"New"}},
    {"AddColumnEmptyRowValueFollowsTheDefault",
     Kind::AddColumn,
     "ColumnLabel=New\nI2=\nDefaultValue=0\nL9=1\nI99=1\nLnope=1\nX1=1\n",
     {{0, "0|alpha|****|7|Sword|0"},
      {1, "1|beta|-5|****|Blade|0"},
      {2, "2|alpha|12|3|Bow|0"},
      {3, "3|gamma|abc|1|1234|0"}},
     {Debug("Adding new column to 2DA file test.2da..."), Warning("Invalid row label 9 encountered! Skipping entry..."),
      Warning("Invalid row label nope encountered! Skipping entry...")},
     {},
     {},
     {"New"}},
    // The default is a resolved value: a blank row value that takes it is not resolved again, and
    // a row label that is not found skips its key before a 2DAMEMORY token is read.
    {"AddColumnResolvesAroundTheRowLookupAndNeverTwice",
     Kind::AddColumn,
     "ColumnLabel=New\nDefaultValue=2DAMEMORY1\nLnope=StrRef9\nLnone=2DAMEMORY1\nL1=\nI2=2DAMEMORY1\n",
     {{0, "0|alpha|****|7|Sword|2DAMEMORY1"},
      {1, "1|beta|-5|****|Blade|2DAMEMORY1"},
      {2, "2|alpha|12|3|Bow|2DAMEMORY1"},
      {3, "3|gamma|abc|1|1234|2DAMEMORY1"}},
     {Debug("Adding new column to 2DA file test.2da..."),
      Error("Invalid memory token 2DAMEMORY1 encountered, unable to insert a proper value in the 2da!"),
      kUnknownStrRef9, Warning("Invalid row label nope encountered! Skipping entry..."),
      Warning("Invalid row label none encountered! Skipping entry...")},
     {},
     {},
     {"New"}},
    {"AddColumnExistingLabelAddsNothing",
     Kind::AddColumn,
     "ColumnLabel=Cost\nI0=1\n",
     {},
     {Debug("Adding new column to 2DA file test.2da..."),
      Error("A column with the label \"Cost\" already exists in test.2da, unable to add new column!")}},
    {"AddColumnStoringKeys",
     Kind::AddColumn,
     "2DAMEMORY2=ColumnLabel\nColumnLabel=2DAMEMORY1\nI0=StrRef5\nL1=StrRef5\n2DAMEMORY4=ColumnLabel\n2DAMEMORY5=I0\n"
     "2DAMEMORY6=l1\n2DAMEMORY7=Lnope\n2DAMEMORY8=\n2DAMEMORY9=I4\n",
     {{0, "0|alpha|****|7|Sword|1234"},
      {1, "1|beta|-5|****|Blade|1234"},
      {2, "2|alpha|12|3|Bow|****"},
      {3, "3|gamma|abc|1|1234|****"}},
     {Debug("Adding new column to 2DA file test.2da..."),
      Debug("Found a 2DAMEMORY1 value, substituting with value \"Fresh\" in memory..."),
      Debug("Found a 2DAMEMORY4 token! Storing value \"Fresh\" from 2da to memory..."),
      Debug("Found a 2DAMEMORY5 token! Storing value \"1234\" from 2da to memory..."),
      Debug("Found a 2DAMEMORY6 token! Storing value \"1234\" from 2da to memory..."),
      Warning("Invalid row label \"Lnope\" passed to 2DAMEMORY7 key!"),
      Warning("Invalid column label passed to 2DAMEMORY8 key!"),
      Warning("Invalid column label passed to 2DAMEMORY9 key!")},
     {"Fresh", "", "", "Fresh", "1234", "1234", "", "", ""},
     {"Fresh"},
     {"Fresh"}},
    {"AddColumnWithoutLabelOnlyLogsItsStart",
     Kind::AddColumn,
     "I0=1\nColumnLabel=\n",
     {},
     {Debug("Adding new column to 2DA file test.2da...")}},

    // --- CopyRow ---
    {"CopyRowIncrementHighAndStoringBeforeAndAfterTheCopy",
     Kind::CopyRow,
     "RowIndex=0\nNewRowLabel=copy\n2DAMEMORY1=RowIndex\nLevel=inc(2)\n2DAMEMORY2=RowIndex\nCost=high()\n"
     "Name=StrRef5\n",
     {{4, "copy|alpha|13|9|1234"}},
     {Debug("Found a 2DAMEMORY1 token! Storing value \"0\" from 2da to memory..."),
      Debug("Copying line 0 to new line 4 in test.2da."),
      Debug("Incrementing value of copied row for column Level by 2, new value is 9."),
      Debug("Found a 2DAMEMORY2 token! Storing value \"4\" from 2da to memory..."),
      Debug("Setting copied row column Cost to next HIGHEST value 13.")},
     {"0", "4"}},
    {"CopyRowFailedIncrementsKeepTheCopiedValue",
     Kind::CopyRow,
     "RowLabel=0\nLevel=inc(x)\nCost=inc(2)\nName=inc(5\nlabel=inc(y)\n",
     {{4, "4|alpha|****|7|inc(5"}},
     {Debug("Copying line 0 to new line 4 in test.2da."),
      Warning("Row value increment failed! Specified modifier \"x\" is not a number. Old row value not changed."),
      Warning("Row value increment failed! Specified row column does not contain a number. Old row value not "
              "changed."),
      Warning("Row value increment failed! Specified modifier \"y\" is not a number. Old row value not changed.")}},
    {"CopyRowResolvesTheStrRefBeforeTheCopyAndTheTokenAfterTheColumnLookup",
     Kind::CopyRow,
     "RowIndex=0\n" + kResolvingKeys,
     {{4, "4|alpha|****|7|StrRef5"}},
     {kUnknownStrRef9, Debug("Copying line 0 to new line 4 in test.2da."), kNoColumnNothing, kNoColumnNone,
      kSlotOneRead},
     {"StrRef5"},
     {"StrRef5"}},
    {"CopyRowWithoutCellKeysCopiesNothing", Kind::CopyRow, "RowIndex=3\nNewRowLabel=n\n", {}, {}},
    {"CopyRowNewLabelHighBeforeTheFirstCell",
     Kind::CopyRow,
     "RowIndex=3\nNewRowLabel=high()\nCost=1\n",
     {{4, "4|gamma|1|1|1234"}},
     {Debug("Setting new row label to next HIGHEST value 4."), Debug("Copying line 3 to new line 4 in test.2da.")}},
    {"CopyRowNewLabelAfterTheFirstCellHasNoEffect",
     Kind::CopyRow,
     "RowIndex=3\nCost=1\nNewRowLabel=late\n",
     {{4, "4|gamma|1|1|1234"}},
     {Debug("Copying line 3 to new line 4 in test.2da.")}},
    {"CopyRowIndexAsATokenNamesNoRow", Kind::CopyRow, "RowIndex=2DAMEMORY1\nCost=1\n", {}, {}, {"2"}, {"2"}},
    {"CopyRowExclusiveWithoutMatchStillCopiesTheSource",
     Kind::CopyRow,
     "RowIndex=2\nExclusiveColumn=Name\nName=Axe\nLevel=inc(1)\n",
     {{4, "4|alpha|12|4|Axe"}},
     {Debug("Copying line 2 to new line 4 in test.2da."),
      Debug("Incrementing value of copied row for column Level by 1, new value is 4.")}},
    {"CopyRowExclusiveMatchChangesThatRow",
     Kind::CopyRow,
     "RowIndex=2\nExclusiveColumn=Name\nName=Blade\nLevel=inc(1)\nCost=3\n",
     {{1, "1|beta|3|****|Blade"}},
     {Debug("Matching value in column Name found for existing row 1..."),
      Debug("New Exclusive row matched line 1 in 2DA file test.2da, modifying existing line instead.")}},
};

// Joins the fixture with the parameter access of GoogleTest, so each case runs as a test of its
// own with an empty log and a newly loaded table.
class ModifierCaseTest : public ModifierTest, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(ModifierCaseTest, ChangesTheTableLogsAndStores) {
  const ModifierCase& c = GetParam();
  // The section name m is fixed here because the expected messages quote it, as in modifier "m".
  Given(BaseTable(), "[m]\n" + c.section, c.memoryBefore);
  Apply(c.kind, "m");
  // Compares all rows, so a change to a row that the case does not mention fails as well.
  EXPECT_EQ(Rows(), Expected(c));
  // The log must match in text, number and order. This is what pins the order of steps inside a
  // modifier, such as a warning that has to come before the row is added.
  EXPECT_EQ(host.Log, c.log);
  EXPECT_EQ(host.Memory, c.memory);
  // Labels are expected at the end, behind the original four. For the cases that give no new
  // column this checks that the columns are unchanged.
  std::vector<std::string> columns = kColumns;
  columns.insert(columns.end(), c.newColumns.begin(), c.newColumns.end());
  EXPECT_EQ(Columns(), columns);
}

// The generator returns the name of the case as the suffix of the test name, so a single case can
// be picked with a GoogleTest filter.
INSTANTIATE_TEST_SUITE_P(Modifiers, ModifierCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModifierCase>& param) { return param.param.name; });

// The one resolution rule, taken apart at its two steps: only an unknown StrRef token is logged by
// the first, only a 2DAMEMORY token is read by the second, and nothing already resolved is read again.
TEST(ValueResolution, EachFormIsResolvedOnceInItsOwnStep) {
  // The blank is what an empty value turns into, and it is taken as already resolved: an empty
  // value with the blank 2DAMEMORY1 stays that text and reads no slot. Tokens are matched with
  // their letter case, so 2damemory1 passes through as ordinary text.
  const struct {
    std::string value;
    std::string blank;
    std::string result;
    // The log after the first step alone, while the next member is the whole log after both. A
    // line found only in the second list was therefore written by the second step.
    std::vector<std::string> firstStepLog;
    std::vector<std::string> log;
  } cases[] = {
      {"", "****", "****", {}, {}},
      {"", "2DAMEMORY1", "2DAMEMORY1", {}, {}},
      {"StrRef5", "****", "1234", {}, {}},
      {"StrRef9", "", "0", {kUnknownStrRef9}, {kUnknownStrRef9}},
      {"2DAMEMORY1", "", "StrRef5", {}, {kSlotOneRead}},
      {"high()", "", "high()", {}, {}},
      {"2damemory1", "", "2damemory1", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value + " / " + c.blank);
    // A new host for each case keeps the log lines of one from counting in the next.
    twodatest::TFakeModifierHost host;
    host.StrRefs = {{5, 1234}};
    // The slot holds text that looks like a token itself, so resolving it again would show up as
    // 1234 instead of StrRef5.
    host.Memory = {"StrRef5"};
    const kestrun::TPartlyResolvedValue partly = host.BeginResolve(c.value, c.blank);
    // Checked between the two steps, as this is the only point where it can be seen which of them
    // wrote a line.
    EXPECT_EQ(host.Log, c.firstStepLog);
    EXPECT_EQ(host.FinishResolve(partly), c.result);
    EXPECT_EQ(host.Log, c.log);
    // The call that does both steps at once must agree with doing them one by one. It comes after
    // the log checks, so lines it may add do not disturb them.
    EXPECT_EQ(host.ResolveValue(c.value, c.blank), c.result);
  }
}

// The search for the highest number starts from 0, not from the lowest number found. Column A
// holds **** and -1, and counting from -1 would give 0, yet 1 is expected. Column B and the row
// labels x and y hold no number at all and give 1 too.
TEST_F(ModifierTest, HighOverAColumnWithoutNumbersGivesOne) {
  Given(TwoDABuilder().Columns({"A", "B"}).Row("x", {"****", "abc"}).Row("y", {"-1", "****"}),
        "[m]\nRowLabel=high()\nA=high()\nB=high()\n");
  modifiers.ApplyAddRow("m");
  EXPECT_EQ(Rows().back(), "1|1|1");
}

// The column here is "Label" with a capital letter, which LabelIndex does not accept, although a
// storing key finds a column in any letter case. Two errors are expected: one for the missing
// column, then one when Cost arrives and no row has been chosen.
TEST_F(ModifierTest, LabelIndexNeedsAColumnLabelledExactlyLabel) {
  Given(TwoDABuilder().Columns({"Label", "Cost"}).Row("0", {"alpha", "1"}), "[m]\nLabelIndex=alpha\nCost=2\n");
  modifiers.ApplyChangeRow("m");
  EXPECT_EQ(host.Log,
            (std::vector<std::string>{
                Error("LabelIndex used as index when changing line in modifier \"m\" but 2DA file has no label "
                      "column! Skipping..."),
                Error("No RowIndex/RowLabel identifier for row to modify found at top of modifier list! Unable to "
                      "apply modifier \"m\".")}));
  // The Cost key must not have been applied to some fallback row.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0|alpha|1"}));
}

// Keys are matched without regard to letter case, so cost=3 repeats Cost. The expected cell is 1;
// if the last occurrence counted, it would be 3.
TEST_F(ModifierTest, ARepeatedKeyTakesTheValueOfItsFirstOccurrence) {
  Given(BaseTable(), "[m]\nCost=1\nLevel=2\ncost=3\n");
  modifiers.ApplyAddRow("m");
  EXPECT_EQ(Rows().back(), "4|****|1|2|****");
}

// Numbers beyond 32 bits and a row index that is not an integer end the run; nothing is guessed.
TEST_F(ModifierTest, NumbersThatDoNotFitOrConvertEndTheRun) {
  // Two kinds of failure are covered. Some texts cannot be converted at all: 4294967296 is 2 to
  // the power of 32 and would wrap to row 0 if it were cut to 32 bits. Others are valid operands
  // with a result out of range: 2147483647 is the largest signed 32-bit integer, so one more does
  // not fit. A number that is too large ends the run even where a milder mistake is only logged or
  // skipped, such as inc(x) or a row key I99.
  const struct {
    Kind kind;
    std::string section;
    std::string cost; // written into row 0's Cost first
    std::string message;
  } cases[] = {
      {Kind::ChangeRow, "RowIndex=abc\nCost=1\n", "", "'abc' is not a valid integer value"},
      {Kind::ChangeRow, "RowIndex=4294967296\n", "", "'4294967296' is not a valid integer value"},
      {Kind::CopyRow, "RowIndex=99999999999\n", "", "'99999999999' is not a valid integer value"},
      {Kind::AddColumn, "ColumnLabel=N\nI99999999999=1\n", "", "'99999999999' is not a valid integer value"},
      {Kind::AddColumn, "ColumnLabel=N\n2DAMEMORY1=I99999999999\n", "", "'99999999999' is not a valid integer value"},
      {Kind::AddRow, "Cost=high()\n", "99999999999", "'99999999999' is not a valid integer value"},
      {Kind::AddRow, "Cost=high()\n", "2147483647",
       "The next highest value of column Cost in test.2da would be 2147483648, which does not fit a 32-bit integer."},
      {Kind::CopyRow, "RowIndex=0\nCost=inc(1)\n", "2147483647",
       "Incrementing 2147483647 by 1 in column Cost of test.2da gives 2147483648, which does not fit a 32-bit "
       "integer."},
      {Kind::CopyRow, "RowIndex=0\nCost=inc(2147483648)\n", "1", "'2147483648' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    // Loads the table again for each case, which also undoes the Cost written for the case before.
    Given(BaseTable(), "[m]\n" + c.section);
    // Row 0, column 1 is Cost, normally ****. This has to follow Given, because loading replaces
    // the cells. The CopyRow cases copy row 0, so this is the value they increment.
    if (!c.cost.empty()) host.Table.SetCellValue(0, 1, c.cost);
    try {
      Apply(c.kind, "m");
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "the run was not ended";
    } catch (const common::ERunTimeError& e) {
      // The full message is compared, since both kinds of failure arrive as the same exception
      // type and only the text tells them apart.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Row labels follow the same limit as cells: the next label after 2147483647 would not fit.
// RowLabel=high() is worked out before the row is added, so the table must still have its single
// row after the exception.
TEST_F(ModifierTest, ARowLabelBeyondThirtyTwoBitsEndsTheRunInAHighScan) {
  Given(TwoDABuilder().Columns({"A"}).Row("2147483647", {"1"}), "[m]\nRowLabel=high()\n");
  EXPECT_THROW(modifiers.ApplyAddRow("m"), common::ERunTimeError);
  EXPECT_EQ(host.Table.RowCount(), 1);
}

} // namespace

namespace {

// Published mods write "ExclusiveColumn" after the cell keys. In their extended form the check
// still comes first, so a second install changes the row it made instead of adding it again; the
// early form keeps the key's place (it becomes a column label once the row exists).
TEST_F(ModifierTest, ExclusiveColumnAfterTheCellsCountsFirstInTheExtendedFormOnly) {
  // Both sections name gamma, the label of row 3, so the exclusive check has a match to find if it
  // is made in time.
  const struct {
    Kind kind;
    std::string section;
  } cases[] = {
      {Kind::AddRow, "label=gamma\nCost=9\nExclusiveColumn=label\n"},
      {Kind::CopyRow, "RowIndex=0\nlabel=gamma\nCost=9\nExclusiveColumn=label\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    for (const bool extended : {true, false}) {
      // Each form starts from a new table; otherwise the row changed in the extended pass would
      // still be there in the second one.
      Given(BaseTable(), "[m]\n" + c.section);
      // Given leaves this flag alone, so it is set on each pass, and before the modifier reads the
      // section.
      host.Extended = extended;
      Apply(c.kind, "m");
      if (extended) {
        // The match changes row 3 instead of adding one. Only Cost goes from abc to 9; for
        // CopyRow, Level stays 1 rather than taking the 7 of source row 0, so nothing is copied
        // into the matched row.
        EXPECT_EQ(Rows().size(), kRows.size());
        EXPECT_EQ(Rows()[3], "3|gamma|9|1|1234");
      } else {
        // By the time the key is read the new row exists, so the table grows to five rows and row
        // 3 keeps abc.
        EXPECT_EQ(Rows().size(), kRows.size() + 1);
        EXPECT_EQ(Rows()[3], "3|gamma|abc|1|1234");
      }
    }
  }
}

} // namespace
