/*
 * Runs the whole engine on small instruction files and checks what it reports: the opening line,
 * the closing summary, and the failures that leave the run as exceptions. A test writes or hands
 * over the instructions, makes an engine, runs it and then reads the lines shown. The last test
 * needs no run and checks the tag a failure class gets.
 */
#include "common/Errors.h"
#include "common/IniFile.h"
#include "patcher/formats/UTLKFile.h"
#include "patcher/formats/UGFFHandler.h"
#include "tests/patcher_engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using enginetest::Debug;
using enginetest::EngineTest;
using kestrun::llError;
using kestrun::llWarning;

TEST_F(EngineTest, AnInstructionFileWithOnlySettingsLogsTheStartAndTheSummary) {
  // The debug line appears at level 4 and not at 3, hence three lines and then two. The second
  // count also needs the lines shown to start afresh with the new engine.
  for (const char* logLevel : {"4", "3"}) {
    WriteIni(std::string("[Settings]\nLogLevel=") + logLevel + "\n");
    NewEngine().Run();
    const std::vector<std::string> shown = Shown();
    const bool detail = std::string(logLevel) == "4";
    ASSERT_EQ(shown.size(), detail ? 3u : 2u);
    // The middle of the line varies from run to run, so a pattern stands for it; regex_match still
    // has to cover the whole line.
    EXPECT_TRUE(std::regex_match(shown[0], std::regex(" \\[STATUS\\] \tPatch operation started .+\\.\\.\\.")))
        << shown[0];
    if (detail) {
      EXPECT_EQ(shown[1], Debug("Loading StrRef token table..."));
    }
    EXPECT_EQ(shown.back(), " [STATUS] \tDone. All changes have been applied.");
  }
  EXPECT_TRUE(dialogs.FolderTitles.empty());
  EXPECT_TRUE(dialogs.OpenFileRequests.empty());
  EXPECT_FALSE(tmp.Exists("prog/backup"));
}

TEST_F(EngineTest, InstallerModeStartsAnInstallation) {
  WriteIni("[Settings]\nInstallerMode=1\n");
  NewEngine().Run();
  EXPECT_TRUE(std::regex_match(Shown().at(0), std::regex(" \\[STATUS\\] \tInstallation started .+\\.\\.\\.")));
}

// A caller that has read the instruction file hands the run its model: the run reads no file and
// parses nothing again, so what the caller has is what the run does.
TEST_F(EngineTest, ARunTakesTheInstructionsItIsGiven) {
  // The file on disk asks for an installation, so the line "Patch operation started" below can
  // come only from the instructions handed over.
  WriteIni("[Settings]\nInstallerMode=1\nWindowCaption=On Disk\n");
  kestrun::TInstructionFile given = kestrun::ParsedFile(common::IniFile::Parse("[Settings]\nLogLevel=4\n"));
  kestrun::TInstructions model = *given.model;
  // The parsed text says 4 and the model 3. Two lines in the log instead of three show that the
  // run took the model and did not go back to the text.
  model.Settings.LogLevel = 3;
  model.Settings.WrittenWindowCaption = "Given";
  given.model = std::make_shared<const kestrun::TInstructions>(model);
  tmp.MakeFolder("prog/kestrundata");
  kestrun::TKestrun engine("changes.ini", dialogs, Prog(), {}, given);
  engine.SetRichLog(&rich);
  engine.Run();
  ASSERT_EQ(rich.Lines().size(), 2u);
  EXPECT_TRUE(std::regex_match(rich.Lines()[0].PlainText(), std::regex(" \\[STATUS\\] \tPatch operation started .+")));
  EXPECT_EQ(engine.RecordPlace().ModKey, kestrun::ModRecordKey(model.Settings, "", "changes.ini", Data()));
}

// Errors outrank warnings: with 2 errors and 1 warning the line takes the error colour and names
// both counts. Three warnings give the same summary at LogLevel 1 as at 3.
TEST_F(EngineTest, TheSummaryLineFollowsTheCountsOfTheWholeRun) {
  const struct {
    int warnings;
    int errors;
    const char* logLevel;
    std::string line;
    common::Rgb colour;
  } cases[] = {
      {3, 0, "3", " [STATUS - WARNING] \tDone. Changes have been applied, but 3 warnings were encountered.",
       kestrun::kWarningColor},
      {3, 0, "1", " [STATUS - WARNING] \tDone. Changes have been applied, but 3 warnings were encountered.",
       kestrun::kWarningColor},
      {0, 2, "3", " [STATUS - ERROR] \tDone. Some changes may have been applied, but 2 errors were encountered!",
       kestrun::kErrorColor},
      {1, 2, "3",
       " [STATUS - ERROR] \tDone. Some changes may have been applied, but 2 errors and 1 warnings were encountered!",
       kestrun::kErrorColor},
      {0, 0, "3", " [STATUS] \tDone. All changes have been applied.", kestrun::kStatusColor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteIni(std::string("[Settings]\nLogLevel=") + c.logLevel + "\n");
    kestrun::TKestrun& engine = NewEngine();
    // These are logged before Run, so the summary is right only if the run keeps the counts it
    // finds.
    for (int i = 0; i < c.warnings; ++i) engine.Log().WriteLog("doubtful", llWarning);
    for (int i = 0; i < c.errors; ++i) engine.Log().WriteLog("lost", llError);
    engine.Run();
    ASSERT_FALSE(rich.Lines().empty());
    EXPECT_EQ(rich.Lines().back().PlainText(), c.line);
    EXPECT_EQ(rich.Lines().back().Color, c.colour);
    EXPECT_TRUE(rich.Lines().back().Bold);
  }
}

TEST_F(EngineTest, AnUnlistedFailurePassesWithoutALogLineOrSummary) {
  // 4294967296 is 2 to the power of 32, one more than 32 bits can hold, so the conversion to a
  // number fails.
  WriteIni("[Settings]\nLogLevel=4\n[TLKList]\nStrRef1=4294967296\n");
  kestrun::TKestrun& engine = NewEngine();
  // Caught by hand so that the message can be compared too; an exception of an unrelated type
  // passes this handler and fails the test.
  try {
    engine.Run();
    FAIL() << "no failure";
  } catch (const common::EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "'4294967296' is not a valid integer value");
  }
  EXPECT_EQ(Shown().back(), Debug("Loading StrRef token table..."));
  EXPECT_EQ(engine.ErrorCount(), 0);
}

// The class decides, not the code: ECodedError carries a 3 and still gets no tag. A failure made
// without a code has a tag without a number, as in " (TLK)".
TEST(EngineFailureTag, NamesTheFourHandlerClassesOnly) {
  EXPECT_EQ(kestrun::EngineFailureTag(kestrun::EAbort("m", 8)), " (GEN-8)");
  EXPECT_EQ(kestrun::EngineFailureTag(kestrun::EHell("m")), " (TLK)");
  EXPECT_EQ(kestrun::EngineFailureTag(kestrun::EDead("m", 2)), " (2DA-2)");
  EXPECT_EQ(kestrun::EngineFailureTag(kestrun::EGFFError("m", 21)), " (GFF-21)");
  EXPECT_EQ(kestrun::EngineFailureTag(common::ECodedError("m", 3)), std::nullopt);
  EXPECT_EQ(kestrun::EngineFailureTag(common::EConvertError("m")), std::nullopt);
}

} // namespace
