#include "patcher/instructions/Settings.h"

#include "common/IniFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

common::IniFile Ini(const std::string& text) { return common::IniFile::Parse(text); }

// Every setting has one default, given by a file that says nothing, and is read by the reader's rules
// (any letter case, a boolean as a number, text that is no number giving the default).
TEST(Settings, DefaultsAndValuesAreReadInOnePlace) {
  const kestrun::TSettings none = kestrun::ReadSettings(Ini(""));
  EXPECT_EQ(none.WindowCaption, "TLK/2DA/GFF Patcher");
  EXPECT_EQ(none.LogLevel, 3);
  EXPECT_TRUE(none.BackupFiles);
  EXPECT_FALSE(none.InstallerMode);
  EXPECT_EQ(none.LookupGameNumber, 1);

  const kestrun::TSettings read = kestrun::ReadSettings(
      Ini("[settings]\nwindowcaption=My Mod\nLogLevel=x\nInstallerMode=2\nBackupFiles=0\nConfirmMessage=N/A\n"
          "Required=a.2da\nRequiredMsg=Install A first\nLookupGameFolder=1\nLookupGameNumber=2\n"
          "SaveProcessedScripts=1\nPlaintextLog=1\nFileExists=1\n"));
  EXPECT_EQ(read.WindowCaption, "My Mod");
  EXPECT_EQ(read.LogLevel, 3);
  EXPECT_TRUE(read.InstallerMode);
  EXPECT_FALSE(read.BackupFiles);
  EXPECT_EQ(read.ConfirmMessage, "N/A");
  EXPECT_EQ(read.Required, "a.2da");
  EXPECT_EQ(read.RequiredMsg, "Install A first");
  EXPECT_TRUE(read.LookupGameFolder);
  EXPECT_EQ(read.LookupGameNumber, 2);
  EXPECT_TRUE(read.SaveProcessedScripts);
  EXPECT_TRUE(read.PlaintextLog);
  EXPECT_TRUE(read.FileExists);
}

} // namespace
