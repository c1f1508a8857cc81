/*
 * Checks the usage document that ships inside the program: a line with the version is inserted
 * into it, it is written into the "uninstall" folder, and a button handler writes and then opens
 * it. The stamped text is compared with the built-in one line by line, and the written file with
 * the stamped text.
 */
#include "remover/app/UsageDocument.h"

#include "common/FileHelpers.h"
#include "remover/app/Common.h"
#include "remover/app/UninstallData.h"
#include "tests/remover_app/RemoverTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolderTest;

class UsageDocumentTest : public TempFolderTest {};

TEST_F(UsageDocumentTest, VersionLineFollowsTheTenthLine) {
  const std::string_view resource = unweave::UsageDocumentResource();
  const auto shipped = unweave::SplitInstructionLines(resource);
  // Guards the index 10 used below.
  ASSERT_GT(shipped.size(), 10u);
  EXPECT_EQ(resource.substr(0, 6), "{\\rtf1");
  EXPECT_EQ(resource.find('\n') - 1, resource.find('\r')); // CR LF line ends

  const std::string stamped = unweave::StampedUsageDocument();
  const auto lines = unweave::SplitInstructionLines(stamped);
  ASSERT_EQ(lines.size(), shipped.size() + 1);
  // Index 10 is the eleventh line, directly after the ten unchanged ones.
  EXPECT_EQ(lines[10],
            "\\pard\\qc\\cf2\\b\\fs24 This was made with version: \\cf1 " + unweave::VersionText() + "\\cf0\\par");
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(lines[i], shipped[i]);
  EXPECT_EQ(stamped.substr(stamped.size() - 3), "}\r\n");
}

TEST_F(UsageDocumentTest, WrittenTwiceHoldsTheVersionOnce) {
  const fs::path path = unweave::WriteUsageDocument(tmp.Path()); // "uninstall" is created
  EXPECT_EQ(path, tmp.Path() / "uninstall" / "Unweave Usage.rtf");
  // Makes the second write meet a read-only file, which it has to replace.
  fs::permissions(path, fs::perms::owner_read);
  unweave::WriteUsageDocument(tmp.Path());
  const std::string written = tmp.Read("uninstall/Unweave Usage.rtf");
  EXPECT_EQ(written, unweave::StampedUsageDocument());
  // First and last occurrence at the same place means there is just one.
  EXPECT_EQ(written.find("This was made with version"), written.rfind("This was made with version"));
  EXPECT_FALSE(common::IsReadOnly(path));
}

TEST_F(UsageDocumentTest, ButtonWritesAndOpens) {
  removertest::TFakeUi ui;
  const fs::path path = unweave::cmdINI_Click(tmp.Path(), ui);
  EXPECT_EQ(ui.Opened, std::vector<std::string>{path.string()});

  tmp.Write("blocked", "a file where the folder should be");
  removertest::TFakeUi failing;
  // No folder can be created below a plain file, so writing fails: one notice, an empty path and
  // nothing opened.
  EXPECT_EQ(unweave::cmdINI_Click(tmp.Path() / "blocked", failing), fs::path());
  ASSERT_EQ(failing.Notices.size(), 1u);
  EXPECT_EQ(failing.Notices[0].Title, "Oops!");
  EXPECT_NE(failing.Notices[0].Text.find("LOCATION:\r\ncmdINI_Click"), std::string::npos);
  EXPECT_TRUE(failing.Opened.empty());
}

} // namespace
