// A run from the window that fails or is refused: what the player is shown, and the log still saved.

#include "patcher/app/window/UMainForm.h"

#include "common/FolderLocks.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "tests/patcher_app/MainFormTest.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace mainformtest;

// Each case starts from an emptied folder, clicks Start once and expects exactly one warning box,
// with nothing among the infos or failures. An engine error is reported through the warnings and
// still counts as a finished run, so Start is disabled afterwards and Exit is the button left.
TEST_F(MainFormTest, AnEngineFailureIsShownWithItsTagAndTheLogIsStillSaved) {
  // Each run appends to the talk table first, then meets a file its handler refuses.
  const struct {
    const char* name;
    const char* settings;
    const char* brokenFile; // written into kestrundata, or as the game's talk table
    // True empties the scripted game folder answer, which stands for a folder picker closed
    // without a choice.
    bool pickerCancelled;
    const char* tag;
  } cases[] = {
      {"talk table", "InstallerMode=1", "game/dialog.tlk", false, " (TLK)"},
      {"2DA table", "InstallerMode=1\n[2DAList]\nTable0=broken.2da\n[broken.2da]\nAddRow0=add\n[add]\nlabel=x",
       "kestrundata/broken.2da", false, " (2DA-2)"},
      {"engine", "InstallerMode=1", nullptr, true, " (GEN-6)"},
      {"GFF file", "InstallerMode=1\n[GFFList]\nFile0=hero.utc\n[hero.utc]\nTag=hero", "kestrundata/hero.utc", false,
       " (GFF-1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tmp.Path());
    WriteTalkTableMod(c.settings);
    // This comes after the mod is written, because in the talk table case it has to replace the
    // game/dialog.tlk that belongs to that mod.
    if (c.brokenFile != nullptr) tmp.Write(c.brokenFile, "not what its name says it is");
    WriteDescription();
    const auto form = ShownForm();
    if (c.pickerCancelled) form->gameFolder.clear();

    form->btnContinue().click();
    ASSERT_EQ(form->warnings.size(), 1u);
    const std::string& shown = form->warnings.front();
    EXPECT_TRUE(shown.starts_with("An error occured! ")) << shown;
    EXPECT_TRUE(shown.ends_with(c.tag)) << shown;
    EXPECT_TRUE(form->infos.empty());
    EXPECT_TRUE(form->failures.empty());
    // The failure is the last line of the saved log, as the engine wrote it.
    const std::string saved = SavedRichText();
    // "An error occured! " is 18 characters long, so substr(18) leaves the message with its tag,
    // which the log repeats behind its own "Error: " bullet. Without a line break in the log,
    // rfind gives npos, and npos + 1 wraps to 0, so the whole text would be compared.
    EXPECT_EQ(saved.substr(saved.rfind('\n') + 1), " \u2022 Error: " + shown.substr(18));
    EXPECT_EQ(saved, LogText(form->txtInfoLog()));
    EXPECT_FALSE(form->btnContinue().isEnabled());
    EXPECT_TRUE(form->btnQuit().isEnabled());
    EXPECT_TRUE(form->Finished());
  }
}

// The StrRef 99999999999 is above 4294967295, the largest unsigned 32-bit number, and the run
// stops on it. This error lands in the failures and not in the warnings, yet the end is the same:
// the log is saved, Start is off and the wait cursor is gone.
TEST_F(MainFormTest, AnyOtherFailureIsShownByItselfAfterTheLogIsSaved) {
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\n[TLKList]\nStrRef1=99999999999\n");
  WriteDescription();
  const auto form = ShownForm();
  form->btnContinue().click();
  ASSERT_EQ(form->failures.size(), 1u);
  EXPECT_NE(form->failures.front().find("99999999999"), std::string::npos);
  EXPECT_TRUE(form->warnings.empty());
  EXPECT_TRUE(form->infos.empty());
  EXPECT_TRUE(tmp.Exists("installlog.rtf"));
  EXPECT_FALSE(form->btnContinue().isEnabled());
  EXPECT_TRUE(form->btnQuit().isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A refused start differs from a failed run: Start stays enabled, the description stays in view
// and no log is written.
TEST_F(MainFormTest, AnotherRunInTheProgramOrTheGameFolderIsShownAsARefusal) {
  WriteTalkTableMod("InstallerMode=1");
  WriteDescription();
  const auto refusal = [](const std::string& folder) {
    return "An error occured! Error! Another run of Kestrun or Unweave is working in " + folder +
           ", wait until it has finished! (GEN-13)";
  };
  {
    // This lock plays the other run. It lives only inside the block, because the second half needs
    // the program folder free to be refused over the game folder instead.
    common::FolderLocks otherRun(kestrun::kRunLockFileName);
    ASSERT_TRUE(otherRun.Acquire(tmp.Path()));
    const auto form = ShownForm();
    form->btnContinue().click();
    EXPECT_EQ(form->warnings, (Strings{refusal(tmp.Text())}));
    EXPECT_TRUE(form->btnContinue().isEnabled()) << "nothing started: the player may try again";
    EXPECT_EQ(Text(form->txtInfo()), kDescriptionText);
    EXPECT_FALSE(LogSaved());
  }
  common::FolderLocks otherRun(kestrun::kRunLockFileName);
  ASSERT_TRUE(otherRun.Acquire(tmp.Path() / "game"));
  const auto form = ShownForm();
  form->btnContinue().click();
  EXPECT_EQ(form->warnings, (Strings{refusal(tmp.Text() + "game/")}));
  EXPECT_TRUE(form->failures.empty());
  // The game folder holds the mod's record: it is claimed, as the program folder is, before the run starts.
  EXPECT_TRUE(form->btnContinue().isEnabled()) << "nothing started: the player may try again";
  EXPECT_FALSE(LogSaved());
}

// A folder that already bears the log's name keeps the file from being written. The run itself
// went through, so the finished message appears as well as the failure, which has to give the full
// path followed by a reason.
TEST_F(MainFormTest, ALogThatCannotBeSavedIsShownInTheErrorBox) {
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\n");
  WriteDescription();
  tmp.MakeFolder("installlog.rtf");
  const auto form = ShownForm();
  form->btnContinue().click();
  EXPECT_EQ(form->infos, (Strings{kPatcherFinished}));
  ASSERT_EQ(form->failures.size(), 1u);
  EXPECT_NE(form->failures.front().find(tmp.Text() + "installlog.rtf: "), std::string::npos) << form->failures.front();
}

} // namespace
