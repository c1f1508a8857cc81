/*
 * Loads the instruction file uninstall_data.ini and checks the two halves of the result, the
 * parsed data and the state of the window, together with the notices shown on the way. A typical
 * test writes the lines with WriteIni, calls Load and reads the result; tables of cases repeat
 * this within one test, sharing the fixture's fake user interface. Files are written before Load,
 * which reads the folder as it stands at that moment. The last two suites call the value
 * conversions and the line splitting directly, without a file.
 */
#include "remover/app/UninstallData.h"

#include "remover/app/Common.h"
#include "remover/app/RemoverErrors.h"
#include "tests/remover_app/RemoverTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace removertest;
using unweave::TLoadResult;
using unweave::TMessageIcon;
using unweave::TUninstallData;

class UninstallDataTest : public RemoverFixture {};

TEST_F(UninstallDataTest, FileListOnlyLoadsWithDefaults) {
  WriteIni({"; my mod", "#file_list", "override\\a.uti"});
  const TLoadResult result = Load();
  EXPECT_TRUE(ui.Notices.empty());
  EXPECT_FALSE(result.Data.InstructionsBroken);
  EXPECT_EQ(result.Data.ConfirmText, unweave::DefaultConfirmText());
  EXPECT_EQ(result.Data.ConfirmTitle, "Confirm Remove Mod");
  // Widths are held as the number of the file times 15, so the defaults 300 and 500 become 4500
  // and 7500.
  EXPECT_EQ(result.Data.ConfirmFormatWidth, 300 * 15);
  EXPECT_EQ(result.Data.DefaultFormatWidth, 500 * 15);
  EXPECT_EQ(result.Data.ExplicitIcon, 1);
  EXPECT_EQ(result.Data.ExplicitTitle, "VERY IMPORTANT!!!");
  EXPECT_FALSE(result.Data.ExplicitPresent);
  EXPECT_EQ(result.Window.Caption, "Unweave - Version: " + unweave::VersionText());
  EXPECT_EQ(result.Window.Label1Caption, unweave::kModToRemoveCaption);
  EXPECT_TRUE(result.Window.RemoveEnabled);
  // A missing info document only changes what the window shows; removal stays enabled.
  EXPECT_TRUE(result.Window.InfoDocumentMissing);
  EXPECT_FALSE(result.Window.ShowDocumentView);
  EXPECT_EQ(unweave::DefaultConfirmText(),
            "\\cf1 This will remove some mod that\\par \r\n\\cf10\\ul the author did not bother to name.\\ulnone\\cf1"
            "\\par \r\n\\par \r\nI \\i hope\\i0  that \\b you\\b0  at least know what it is.\\par \r\n\\par \r\n"
            "Do you wish to continue?");
}

TEST_F(UninstallDataTest, InfoDocumentIsShownWhenPresent) {
  WriteIni({"#game=1"});
  tmp.Write("prog/uninstall/Uninstall_Info.RTF", "{\\rtf1 x}");
  const TLoadResult result = Load();
  EXPECT_FALSE(result.Window.InfoDocumentMissing);
  EXPECT_TRUE(result.Window.ShowDocumentView);
  EXPECT_EQ(result.Window.InfoDocumentPath.filename(), "Uninstall_Info.RTF");
}

// One row of the table: the lines to load, a getter for the field under test and its expected
// value. The getters return int64_t so that numbers, switches and entry counts fit in the same
// table.
struct KeyCase {
  std::vector<std::string> lines;
  std::function<int64_t(const TUninstallData&)> field;
  int64_t expected;
};

TEST_F(UninstallDataTest, PlainKeys) {
  auto game = [](const TUninstallData& d) -> int64_t { return d.Game; };
  auto icon = [](const TUninstallData& d) -> int64_t { return d.ExplicitIcon; };
  auto beep = [](const TUninstallData& d) -> int64_t { return d.ConfirmBeep ? 1 : 0; };
  auto explicitBeep = [](const TUninstallData& d) -> int64_t { return d.ExplicitBeep ? 1 : 0; };
  auto defaultWidth = [](const TUninstallData& d) -> int64_t { return d.DefaultFormatWidth; };
  auto confirmWidth = [](const TUninstallData& d) -> int64_t { return d.ConfirmFormatWidth; };
  auto select = [](const TUninstallData& d) -> int64_t { return d.GameSelect ? 1 : 0; };
  auto entries = [](const TUninstallData& d) -> int64_t { return static_cast<int64_t>(d.QDeleteItems.size()); };
  // Keys match in any letter case but only at the very start of a line, so " #game=2" leaves Game
  // at 0. When a key is repeated the last line wins. Halves round to the even neighbour: 1.5 gives
  // 2, 12.5 gives 12 and 13.5 gives 14. Icon values 0 and 9 become 4, and a width of -5 or "wide"
  // falls back to 500. The entry numbers 100 and 07 are not recognised, so those lines add no
  // entry.
  const std::vector<KeyCase> cases = {
      {{"#GAME=2"}, game, 2},
      {{" #game=2"}, game, 0},
      {{"#game=2", "#game=1"}, game, 1},
      {{"#game=1.5"}, game, 2},
      {{"#explicit_instructions_icon=9"}, icon, 4},
      {{"#explicit_instructions_icon=0"}, icon, 4},
      {{"#explicit_instructions_icon=3 (exclamation)"}, icon, 3},
      {{"#game=1"}, icon, 1},
      {{"#confirm_message_beep=2"}, beep, 0},
      {{"#confirm_message_beep=1"}, beep, 1},
      {{"#explicit_instructions_beep=yes"}, explicitBeep, 0},
      {{"#default_format_width=400"}, defaultWidth, 400 * 15},
      {{"#default_format_width=12.5"}, defaultWidth, 12 * 15},
      {{"#default_format_width=13.5px"}, defaultWidth, 14 * 15},
      {{"#default_format_width=-5"}, defaultWidth, 500 * 15},
      {{"#default_format_width=wide"}, defaultWidth, 500 * 15},
      {{"#confirm_message_format_width=200"}, confirmWidth, 300 * 15}, // default text brings its own width
      {{"#confirm_message_format_width=200", "#confirm_message_begin#", "Go?", "#confirm_message_end#"},
       confirmWidth,
       200 * 15},
      {{"#game_select=TRUE"}, select, 1},
      {{"#game_select=0"}, select, 0},
      {{"#game_select=False"}, select, 0},
      {{"#game_select=2"}, select, 1},
      {{"#qdelete_file_100=override\\x.uti"}, entries, 0},
      {{"#qdelete_file_07=override\\x.uti"}, entries, 0},
  };
  for (const KeyCase& c : cases) {
    WriteIni(c.lines);
    ui.Notices.clear();
    const TLoadResult result = Load();
    // Odd values in this table are replaced or ignored, never refused. That also holds for the
    // entries 100 and 07: a recognised entry without its message block would break the load.
    EXPECT_FALSE(result.Data.InstructionsBroken) << c.lines.front();
    EXPECT_EQ(c.field(result.Data), c.expected) << c.lines.front();
  }
}

TEST_F(UninstallDataTest, WindowCaptionFromFile) {
  WriteIni({"#window_caption=Remove My Mod "});
  // The blank at the end of the caption is part of the value and is kept.
  EXPECT_EQ(Load().Window.Caption, "Remove My Mod ");
}

TEST_F(UninstallDataTest, BlocksAndNumberedEntries) {
  // Entries keep the order of their lines, not of their numbers, while messages are matched by
  // number. Both entries numbered 1 therefore get the same message, and the block for 2 goes to
  // the entry that stands first. The blocks may follow long after the entries they belong to.
  WriteIni({"#qdelete_file_2=override\\b.uti ",
            "#qdelete_file_1=override\\a.uti",
            "#qdelete_file_format_width_7=100",
            "#qrestore_file_5=override\\c.uti",
            "#qdelete_file_1=override\\d.uti",
            "#qdelete_file_begin_1#",
            "First line\\par",
            "Second",
            "#qdelete_file_end_1#",
            "#qdelete_file_begin_2#",
            "Two",
            "#qdelete_file_end_2#",
            "#qrestore_file_begin_5#",
            "#qrestore_file_end_5#",
            "#explicit_instructions_begin#",
            "#game=2",
            "Start the game once.",
            "#explicit_instructions_end#",
            "#confirm_message_begin#",
            "\\b Sure?\\b0",
            "#confirm_message_end#"});
  const TLoadResult result = Load();
  ASSERT_FALSE(result.Data.InstructionsBroken);
  const auto& deletions = result.Data.QDeleteItems;
  ASSERT_EQ(deletions.size(), 3u);
  EXPECT_EQ(deletions[0].Path, "override\\b.uti ");
  EXPECT_EQ(deletions[0].Message, "Two");
  // No width line comes between this entry and the next one, so its width stays 0.
  EXPECT_EQ(deletions[0].Width, 0);
  EXPECT_EQ(deletions[1].Path, "override\\a.uti");
  EXPECT_EQ(deletions[1].Message, "First line\\par\r\nSecond");
  EXPECT_EQ(deletions[1].Width, 100 * 15); // a width line belongs to the last entry, whatever its number
  EXPECT_EQ(deletions[2].Path, "override\\d.uti");
  EXPECT_EQ(deletions[2].Message, deletions[1].Message);
  ASSERT_EQ(result.Data.QRestoreItems.size(), 1u);
  EXPECT_EQ(result.Data.QRestoreItems[0].Message, ""); // marker lines next to each other: an empty message
  EXPECT_TRUE(result.Data.ExplicitPresent);
  // The text between the markers is taken as written, key lines included, and joined with CR LF.
  EXPECT_EQ(result.Data.ExplicitText, "#game=2\r\nStart the game once.");
  EXPECT_EQ(result.Data.Game, 2); // a block line that starts with a key takes effect
  EXPECT_EQ(result.Data.ConfirmText, "\\b Sure?\\b0");
  // The default width of 300 comes with the default text only; a text of its own without a width
  // line leaves 0.
  EXPECT_EQ(result.Data.ConfirmFormatWidth, 0);
}

TEST_F(UninstallDataTest, LineFeedEndsALineAsCarriageReturnLineFeedDoes) {
  // Files written on Linux end their lines with LF alone; they read exactly as their CR LF twins.
  tmp.Write("prog/uninstall/uninstall_data.ini",
            "#window_caption=A\n#game=1\r#game=2\r\n#confirm_message_begin#\nOne\\par\nTwo\n#confirm_message_end#\n");
  // The file mixes LF, a lone CR and CR LF. Since the lone CR ends a line as well, "#game=2" is a
  // line of its own and replaces the 1 before it. The lines of the block come back joined with CR
  // LF, whatever separated them in the file.
  const TLoadResult result = Load();
  EXPECT_EQ(result.Window.Caption, "A");
  EXPECT_EQ(result.Data.Game, 2);
  EXPECT_EQ(result.Data.ConfirmText, "One\\par\r\nTwo");
}

// One faulty instruction file and the notice it must lead to, compared by title, text and icon.
struct FailureCase {
  std::vector<std::string> lines;
  std::string title;
  std::string text;
  TMessageIcon icon;
};

TEST_F(UninstallDataTest, EveryValidationFailureLeavesTheBrokenState) {
  const auto info = TMessageIcon::Information;
  const auto oops = TMessageIcon::Exclamation;
  // Two kinds of failure are told apart. Instructions that can be read but are incomplete give
  // "Aborting" with the information icon; values that cannot be converted, a width line without an
  // entry and markers in the wrong order give "Oops!" with an error number and the place. Markers,
  // unlike keys, must match in letter case, so "#Confirm_Message_Begin#" counts as absent. A
  // "#file_list" line does not stand in for the list of 2da files.
  const std::vector<FailureCase> cases = {
      {{"#confirm_message_begin#", "Sure?"},
       "Aborting",
       "#confirm_message_begin# and #confirm_message_end# are improperly set.",
       info},
      {{"#Confirm_Message_Begin#", "Sure?", "#confirm_message_end#"},
       "Aborting",
       "#confirm_message_begin# and #confirm_message_end# are improperly set.",
       info},
      {{"#explicit_instructions_begin#", "Note", "#explicit_instructions_END#"},
       "Aborting",
       "#explicit_instructions_begin# and #explicit_instructions_end# are improperly set.",
       info},
      {{"#qdelete_file_3=override\\x.uti"},
       "Aborting",
       "#qdelete_file_begin_3# and #qdelete_file_end_3# are improperly set.",
       info},
      {{"#qrestore_file_12=override\\x.uti", "#qrestore_file_begin_12#", "Restore?"},
       "Aborting",
       "#qrestore_file_begin_12# and #qrestore_file_end_12# are improperly set.",
       info},
      {{"#qrestore_2da=true", "#file_list"},
       "Aborting",
       "Restore 2da files is enabled but no 2da file list was found in the ini.",
       info},
      {{"#game=abc"}, "Oops!", "Error: 13\r\n'abc' is not a valid integer value\r\n\r\nLOCATION:\r\nForm Load", oops},
      {{"#game="}, "Oops!", "Error: 13\r\n'' is not a valid integer value\r\n\r\nLOCATION:\r\nForm Load", oops},
      {{"#game_select=maybe"},
       "Oops!",
       "Error: 13\r\n'maybe' is not a valid boolean value\r\n\r\nLOCATION:\r\nForm Load",
       oops},
      {{"#game=99999"}, "Oops!", "Error: 6\r\nThe number '99999' is too large.\r\n\r\nLOCATION:\r\nForm Load", oops},
      {{"#qdelete_file_format_width_0=50"},
       "Oops!",
       "Error: 9\r\n#qdelete_file_format_width_0= comes before any #qdelete_file_<N>= line.\r\n\r\nLOCATION:\r\nForm "
       "Load",
       oops},
      {{"#confirm_message_end#", "Sure?", "#confirm_message_begin#"},
       "Oops!",
       "Error: 5\r\nThe marker #confirm_message_end# comes before #confirm_message_begin#.\r\n\r\nLOCATION:\r\nForm "
       "Load",
       oops},
  };
  for (const FailureCase& c : cases) {
    WriteIni(c.lines);
    // The fake keeps its notices from one load to the next; without this the count of one below
    // would fail from the second case on.
    ui.Notices.clear();
    const TLoadResult result = Load();
    EXPECT_TRUE(result.Data.InstructionsBroken) << c.text;
    // ASSERT, because the lines below read the first notice and must not run when there is none.
    ASSERT_EQ(ui.Notices.size(), 1u) << c.text;
    EXPECT_EQ(ui.Notices[0].Title, c.title);
    EXPECT_EQ(ui.Notices[0].Text, c.text);
    EXPECT_EQ(ui.Notices[0].Icon, c.icon) << c.text;
    // The window must agree with the data: caption, alarm and disabled button together keep a
    // removal from starting on instructions that were only partly understood.
    EXPECT_EQ(result.Window.Label1Caption, unweave::kBrokenCaption);
    EXPECT_TRUE(result.Window.Label1Alarm);
    EXPECT_FALSE(result.Window.RemoveEnabled);
    EXPECT_FALSE(result.Window.ShowDocumentView);
    EXPECT_EQ(result.Data.ConfirmTitle, ""); // no defaults in the broken state
  }
}

TEST_F(UninstallDataTest, MissingInstructionFile) {
  // No WriteIni here, so the program folder has no instruction file. The notice carries the title
  // "Aborting" but, unlike the incomplete instructions in the table above, the exclamation icon.
  const TLoadResult result = Load();
  EXPECT_TRUE(result.Data.InstructionsBroken);
  ASSERT_EQ(ui.Notices.size(), 1u);
  EXPECT_EQ(ui.Notices[0].Title, "Aborting");
  EXPECT_EQ(ui.Notices[0].Text, "The uninstall_data.ini file was not found.\r\nCannot continue without it.");
  EXPECT_EQ(ui.Notices[0].Icon, TMessageIcon::Exclamation);
  EXPECT_FALSE(result.Window.RemoveEnabled);
}

TEST_F(UninstallDataTest, AnotherInstanceEndsAtOnce) {
  // Differs from the common fake in one answer only, so that the rest of the load behaves as in
  // the other tests.
  class TSecondInstanceUi : public TFakeUi {
  public:
    bool AnotherInstanceIsRunning() override { return true; }
  } second;
  WriteIni({"#game=1"});
  // Called directly, because Load works with the fixture's own user interface and would not see
  // this one.
  const TLoadResult result = unweave::LoadUninstallData(Prog(), second);
  EXPECT_TRUE(result.Window.EndAtOnce);
  // The second instance goes away silently, even though its instruction file is in order.
  EXPECT_TRUE(second.Notices.empty());
}

TEST_F(UninstallDataTest, EmptyTwoDaListWithoutBackupFolderIsAccepted) {
  // A list key with nothing after it still counts as a list. Leaving the key out altogether while
  // the restore is switched on is one of the failures above.
  WriteIni({"#qrestore_2da=1", "#qrestore_2da_files="});
  const TLoadResult result = Load();
  EXPECT_FALSE(result.Data.InstructionsBroken);
  EXPECT_TRUE(result.Data.Restore2da);
  EXPECT_FALSE(result.Data.BackupsFound);
  EXPECT_TRUE(result.Data.BackupPaths.empty());
  // An empty list names no file, so nothing is reported as missing either.
  EXPECT_EQ(result.Data.MissingBackupLines, "");
}

TEST_F(UninstallDataTest, BackupInventoryMatchesNamesIgnoringCaseButNotBlanks) {
  tmp.Write("prog/backup/spells.2da", "s");
  tmp.Write("prog/backup/Appearance.2DA", "a");
  tmp.Write("prog/backup/notes.txt", "n");
  // Split at the commas, the list holds four names: "appearance.2da", " spells.2da" with its
  // blank, an empty one and "feat.2da". The switch may stand after the list.
  WriteIni({"#qrestore_2da_files=appearance.2da, spells.2da,,feat.2da", "#qrestore_2da=true"});
  const TLoadResult result = Load();
  ASSERT_FALSE(result.Data.InstructionsBroken);
  // The paths come from the content of the folder, not from the list: spells.2da is included
  // although no listed name matches it, and notes.txt is left out for its extension.
  ASSERT_EQ(result.Data.BackupPaths.size(), 2u);
  EXPECT_EQ(result.Data.BackupPaths[0], Prog() / "backup" / "Appearance.2DA");
  EXPECT_EQ(result.Data.BackupPaths[1], Prog() / "backup" / "spells.2da");
  EXPECT_TRUE(result.Data.BackupsFound);
  // Only "appearance.2da" is matched, ignoring case. The other three names are reported in list
  // order and as written, so " spells.2da" keeps its blank and the empty name gives a line without
  // a name.
  EXPECT_EQ(result.Data.MissingBackupLines,
            "\\cf10 2da backup not available \\cf1  spells.2da\\par\r\n"
            "\\cf10 2da backup not available \\cf1 \\par\r\n"
            "\\cf10 2da backup not available \\cf1 feat.2da\\par\r\n");
}

TEST(UninstallValueTest, Conversions) {
  // The number is read from the first character on and ends where the digits do: "12abc" gives 12,
  // but " 7" gives 0 because of the blank. Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4,
  // while 0.51 is past the half and gives 1.
  const std::vector<std::pair<std::string, int32_t>> numbers = {
      {"12abc", 12}, {"2.5", 2}, {"3.5", 4}, {"-3", -3}, {"abc", 0}, {"", 0}, {" 7", 0}, {".5", 0}, {"0.51", 1}};
  for (const auto& [text, expected] : numbers) EXPECT_EQ(unweave::LeadingNumber(text), expected) << text;
  // Text without a number counts as 0, but a number too large for the result throws and is not cut
  // down.
  EXPECT_THROW(unweave::LeadingNumber("99999999999"), unweave::TRemoverError);

  // Stricter than LeadingNumber: the whole text has to be a boolean word or a number, so "1x"
  // throws where LeadingNumber would take the 1. Blanks around the value are accepted, and 1, -1
  // and 2 are all true.
  const std::vector<std::pair<std::string, bool>> booleans = {
      {"0", false}, {"false", false}, {"FALSE ", false}, {"true", true}, {"1", true}, {"-1", true}, {" 2", true}};
  for (const auto& [text, expected] : booleans) EXPECT_EQ(unweave::BooleanValue(text), expected) << text;
  for (const char* bad : {"yes", "", "1x", "on"}) EXPECT_THROW(unweave::BooleanValue(bad), unweave::TRemoverError);
}

TEST(UninstallLinesTest, LinesEndAtCarriageReturns) {
  using Lines = std::vector<std::string_view>;
  // A lone LF stays inside its line here, although loading a whole file treats it as a line end.
  // The CR LF at the very end does not open another, empty line.
  EXPECT_EQ(unweave::SplitInstructionLines("a\r\nb\rc\nd\r\n"), (Lines{"a", "b", "c\nd"}));
  // Empty lines in the middle are kept.
  EXPECT_EQ(unweave::SplitInstructionLines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_TRUE(unweave::SplitInstructionLines("").empty());
  EXPECT_TRUE(unweave::LineHasKey("#Game=1", "#game="));
  EXPECT_FALSE(unweave::LineHasKey(" #game=1", "#game="));
  // A line shorter than the key is simply no match.
  EXPECT_FALSE(unweave::LineHasKey("#gam", "#game="));
}

} // namespace
