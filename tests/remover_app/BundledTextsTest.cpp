// The texts shipped for mod authors show as they read: the bundled example's messages and the usage document's
// examples, copied as written, give one line in the message box per line of the block.

#include "common/FileHelpers.h"
#include "common/RtfReader.h"
#include "remover/app/RichPrompt.h"
#include "remover/app/UninstallData.h"
#include "remover/app/UsageDocument.h"
#include "tests/remover_app/RemoverTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The lines a message box shows for a block's text: normalised and wrapped as a run shows it, then read.
Lines ShownLines(std::string block) {
  removertest::TFakeUi ui;
  unweave::AutoDetermineWidth(block, 12, "Times New Roman", ui);
  Lines lines;
  for (const common::Paragraph& paragraph : common::ReadRtf(unweave::WrapPromptDocument(block, 12)).paragraphs) {
    lines.push_back(paragraph.PlainText());
  }
  return lines;
}

size_t LineCount(const std::string& block) { return unweave::SplitInstructionLines(block).size(); }

class BundledTextsTest : public testsupport::TempFolderTest {};

TEST_F(BundledTextsTest, ExampleMessagesShowOneLinePerLine) {
  fs::copy(fs::path(EXAMPLE_MOD) / "uninstall", tmp.Path() / "uninstall", fs::copy_options::recursive);
  removertest::TFakeUi ui;
  const unweave::TUninstallData data = unweave::LoadUninstallData(tmp.Path(), ui).Data;
  ASSERT_FALSE(data.InstructionsBroken);
  EXPECT_EQ(ShownLines(data.ConfirmText),
            (Lines{"This will remove The Pale Tide Blade from your game.", "",
                   "Your saved games that hold the blade will lose it.", "", "Do you wish to continue?"}));
  ASSERT_EQ(data.QDeleteItems.size(), 1u);
  ASSERT_EQ(data.QRestoreItems.size(), 1u);
  for (const std::string& block :
       {data.ConfirmText, data.ExplicitText, data.QDeleteItems[0].Message, data.QRestoreItems[0].Message}) {
    EXPECT_EQ(ShownLines(block).size(), LineCount(block)) << block;
  }
}

// "#confirm_message_begin#", "#qdelete_file_end_0#" and the like.
bool IsMarker(std::string_view line, std::string_view kind) {
  return line.starts_with("#") && line.ends_with("#") && line.find(kind) != std::string_view::npos;
}

// The blocks of the usage document's examples, as an author copies them: the lines between a begin marker and
// its end marker in the document's text.
std::vector<std::string> UsageDocumentExampleBlocks() {
  std::istringstream text(common::ReadRtf(unweave::UsageDocumentResource()).PlainText());
  std::vector<std::string> blocks;
  std::string block;
  bool inBlock = false;
  for (std::string line; std::getline(text, line);) {
    if (IsMarker(line, "_end")) {
      blocks.push_back(block);
      inBlock = false;
    } else if (inBlock) {
      block += (block.empty() ? "" : "\r\n") + line;
    } else if (IsMarker(line, "_begin")) {
      block.clear();
      inBlock = true;
    }
  }
  return blocks;
}

TEST_F(BundledTextsTest, UsageDocumentExamplesShowOneLinePerLine) {
  const std::vector<std::string> blocks = UsageDocumentExampleBlocks();
  ASSERT_GE(blocks.size(), 4u);
  for (const std::string& block : blocks) EXPECT_EQ(ShownLines(block).size(), LineCount(block)) << block;
  const std::string text = common::ReadRtf(unweave::UsageDocumentResource()).PlainText();
  EXPECT_NE(text.find("end a line with \\par  (with its space)"), std::string::npos);
}

} // namespace
