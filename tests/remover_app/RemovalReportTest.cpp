#include "remover/app/RemovalReport.h"

#include "common/FileHelpers.h"
#include "remover/app/RichPrompt.h"
#include "tests/remover_app/RemoverTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using removertest::TFakeUi;
using testsupport::TempFolderTest;

TEST(RemovalReportTest, PathTexts) {
  EXPECT_EQ(unweave::DoubleSlash("a\\b\\"), "a\\\\b\\\\");
  const std::vector<std::pair<std::string, std::string>> proper = {
      {"override\\\\sub dir\\\\x.UTI", "Override\\\\Sub Dir\\\\x.UTI"},
      {"OVERRIDE\\\\x.uti", "Override\\\\x.uti"},
      {"\\\\tmp\\\\game\\\\", "\\\\Tmp\\\\Game\\\\"},
      {"no pairs\\here", "no pairs\\here"},
      {"", ""},
  };
  for (const auto& [in, out] : proper) EXPECT_EQ(unweave::ProperCasePath(in), out) << in;
  EXPECT_EQ(unweave::LastFolder("C:\\Games\\Velmor\\"), "Velmor");
  EXPECT_EQ(unweave::LastFolder("C:\\a\\b"), "b");
  EXPECT_EQ(unweave::LastFolder("Velmor"), "Velmor");
}

TEST(RemovalReportTest, DisplayNames) {
  const unweave::TPathDisplay display("C:\\Mods\\MyMod\\", "C:\\Games\\velmor");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Games\\velmor\\override\\Sub\\x.uti", "Override\\\\Sub\\\\x.uti"},
      {"override\\my_item.uti", "Override\\\\my_item.uti"},
      {"C:\\Mods\\MyMod\\Backup Uninstall\\a.2da", "Backup Uninstall\\\\a.2da"},
      {"C:\\Mods\\MyMod\\backup\\a.2da", "Backup\\\\a.2da"},
      {"C:\\Mods\\MyMod\\uninstall\\x", "Mymod\\\\Uninstall\\\\x"},
      {"C:\\Games\\velmor\\Modules\\x.mod", "Modules\\\\x.mod"},
      {"C:\\Games\\velmor\\dialog.tlk", "dialog.tlk"},
      {"D:\\elsewhere\\f.txt", "D:\\\\Elsewhere\\\\f.txt"},
  };
  for (const auto& [path, shown] : cases) EXPECT_EQ(display.DisplayName(path), shown) << path;
  EXPECT_EQ(display.PathRelative("C:\\A\\Data\\f", "data"), "Data\\f");
  EXPECT_EQ(display.HostDisplayName(fs::path("/srv/velmor/override/Sub/x.uti")), "Override\\\\Sub\\\\x.uti");
}

class FileOperationTest : public TempFolderTest {};

TEST_F(FileOperationTest, KillFileString) {
  const fs::path file = tmp.Write("x.uti", "x");
  fs::permissions(file, fs::perms::owner_read);
  int32_t lngError = -1;
  EXPECT_EQ(unweave::KillFileString(file, "override\\\\x.uti", lngError),
            "\\cf3 Delete Successful - \\cf1 Override\\\\x.uti");
  EXPECT_EQ(lngError, 0);
  EXPECT_FALSE(tmp.Exists("x.uti"));

  const fs::path folder = tmp.Write("busy.uti/inside", "x").parent_path();
  EXPECT_EQ(unweave::KillFileString(folder, "override\\\\busy.uti", lngError),
            "\\cf10 Delete Failure - \\cf1 Override\\\\busy.uti\\cf7  - Error: 21  Is a directory");
  EXPECT_EQ(lngError, 1);
  EXPECT_TRUE(tmp.Exists("busy.uti/inside"));

  EXPECT_EQ(unweave::KillFileString(tmp.Path() / "gone", "gone", lngError),
            "\\cf10 Delete Failure - \\cf1 gone\\cf7  - Error: 2  No such file or directory");
  EXPECT_EQ(lngError, 1);
}

TEST_F(FileOperationTest, RenameNeverReplaces) {
  const fs::path from = tmp.Write("a.uti.original", "original");
  const fs::path to = tmp.Write("a.uti", "mod");
  int32_t lngError = -1;
  EXPECT_EQ(unweave::RenameFileString(from, to, lngError), "Error: 17  File exists");
  EXPECT_EQ(lngError, 1);
  EXPECT_EQ(tmp.Read("a.uti"), "mod");
  EXPECT_EQ(tmp.Read("a.uti.original"), "original");

  fs::remove(to);
  EXPECT_EQ(unweave::RenameFileString(from, to, lngError), "Rename Successful");
  EXPECT_EQ(lngError, 0);
  EXPECT_EQ(tmp.Read("a.uti"), "original");
  EXPECT_FALSE(tmp.Exists("a.uti.original"));
}

TEST_F(FileOperationTest, FileCopyString) {
  const fs::path source = tmp.Write("a.2da", "new");
  const fs::path copy = tmp.Write("copy.2da", "old");
  int32_t lngError = -1;
  EXPECT_EQ(unweave::FileCopyString(source, copy, lngError), "FileCopy Successful");
  EXPECT_EQ(lngError, 0);
  EXPECT_EQ(tmp.Read("copy.2da"), "new");
  EXPECT_EQ(unweave::FileCopyString(tmp.Path() / "none.2da", copy, lngError), "Error: 2  No such file or directory");
  EXPECT_EQ(lngError, 1);
  EXPECT_EQ(unweave::FileCopyString(source, tmp.Path() / "no" / "such" / "x.2da", lngError),
            "Error: 2  No such file or directory");
  EXPECT_EQ(tmp.Read("copy.2da"), "new");
  // A source that is no plain file is refused as such, whatever reason an earlier failure left behind.
  // A pipe, which no writer may ever open, is refused before it is opened rather than waited on.
  ASSERT_EQ(::mkfifo((tmp.Path() / "pipe").c_str(), 0600), 0);
  errno = EACCES;
  for (const fs::path& notAFile : {fs::path("/dev/null"), tmp.Path() / "pipe"}) {
    EXPECT_EQ(unweave::FileCopyString(notAFile, copy, lngError), "Error: 22  Invalid argument") << notAFile;
  }
  EXPECT_EQ(tmp.Read("copy.2da"), "new");
}

TEST_F(FileOperationTest, FrameAndCounts) {
  unweave::TRemovalReport report;
  report.WriteHeader(2, "/srv/velmor two/", "/opt/my mod/");
  report.Append("\\cf3 line\\par\r\n");
  report.WriteFooter();
  EXPECT_EQ(report.Report,
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}}\r\n" +
                std::string(unweave::kColourTable) +
                "\r\n\\viewkind4\\uc1\\pard\\cf1\\f0\\fs24 "
                "\\cf6\\b Game is V2\\cf1\\b0\\par\r\n"
                "\\cf6\\b Game Directory Is: \\\\Srv\\\\Velmor Two\\\\\\cf1\\b0\\par\r\n"
                "\\cf6\\b App Directory Is: \\\\Opt\\\\My Mod\\\\\\cf1\\b0\\par\r\n\\par\r\n\\par\r\n"
                "\\cf3 line\\par\r\n"
                "\\par\r\n\\par\r\n\\cf6\\b 0 errors.\\b0\\par\r\n"
                "\\cf6\\b 0 files not found.\\b0\\par\r\n"
                "\\par\r\n\\par\r\n\\par\r\n}");
  EXPECT_EQ(std::string(unweave::kColourTable),
            "{\\colortbl ;\\red0\\green0\\blue0;\\red128\\green0\\blue0;\\red0\\green128\\blue0;\\red128\\green128"
            "\\blue0;\\red0\\green0\\blue128;\\red128\\green0\\blue128;\\red0\\green128\\blue128;\\red128\\green128"
            "\\blue128;\\red192\\green192\\blue192;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red255\\green255"
            "\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue255;\\red0\\green255\\blue255;\\red255\\green255"
            "\\blue255;}");
}

TEST_F(FileOperationTest, FyiParagraphOnlyAfterAPromptFailure) {
  unweave::TRemovalReport report;
  report.Append("\\cf1 fine\\par\r\n");
  report.WriteFooter();
  EXPECT_EQ(report.Report.find("FYI"), std::string::npos);

  report.Clear();
  report.Append("\\cf10 Prompt Failure x\\par\r\n");
  report.ErrorCount = 3;
  report.NotFoundCount = 1;
  report.WriteFooter();
  EXPECT_EQ(report.Report,
            "\\cf10 Prompt Failure x\\par\r\n"
            "\\par\r\n\\par\r\n\\cf10\\b\\fs32 FYI:\\fs28  \\b0  \\ul Prompt Failure\\ulnone  means you were going to "
            "be prompted to make a decision but you weren't for the reason specified.\\cf1\\fs24\\par\r\n"
            "\\par\r\n\\par\r\n\\cf6\\b 3 errors.\\b0\\par\r\n"
            "\\cf6\\b 1 files not found.\\b0\\par\r\n"
            "\\par\r\n\\par\r\n\\par\r\n}");
}

TEST_F(FileOperationTest, SaveReplacesAReadOnlyReport) {
  unweave::TRemovalReport report;
  report.Report = "{\\rtf1 new}";
  EXPECT_EQ(report.Save(tmp.Path()), tmp.Path() / "uninstall" / "removal_results.rtf"); // folder created
  const fs::path old = tmp.Path() / "uninstall" / "removal_results.rtf";
  fs::permissions(old, fs::perms::owner_read | fs::perms::group_read);
  report.Report = "{\\rtf1 newer}";
  report.Save(tmp.Path());
  EXPECT_EQ(tmp.Read("uninstall/removal_results.rtf"), "{\\rtf1 newer}");
  EXPECT_FALSE(common::IsReadOnly(old));
}

TEST(ShellErrorTest, FailedOpenShowsTheShellText) {
  EXPECT_EQ(unweave::ShellErrorText(31), "There is no application associated with the given filename extension.");
  EXPECT_EQ(unweave::ShellErrorText(4), "");
  TFakeUi ui;
  ui.ShellResult = 2;
  unweave::OpenDocument(ui, "/x/report.rtf");
  ASSERT_EQ(ui.Notices.size(), 1u);
  EXPECT_EQ(ui.Notices[0].Title, "Error running /x/report.rtf");
  EXPECT_EQ(ui.Notices[0].Text, "ShellExecuteFile\r\nThe specified file was not found.");
  for (int32_t quiet : {33, 4}) {
    ui.Notices.clear();
    ui.ShellResult = quiet;
    unweave::OpenDocument(ui, "/x/report.rtf");
    EXPECT_TRUE(ui.Notices.empty()) << quiet;
  }
}

} // namespace
