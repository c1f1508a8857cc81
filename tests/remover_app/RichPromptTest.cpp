/*
 * Checks how rich text prompts are prepared for display: control codes are stripped, line breaks
 * brought to one form, the widest line measured and a fragment wrapped into a document. Measuring
 * goes through a fake user interface that records the last request, so the width tests check what
 * was asked for as well as the number returned.
 */
#include "remover/app/RichPrompt.h"

#include "tests/remover_app/RemoverTestSupport.h"

#include <gtest/gtest.h>

namespace {

using removertest::TFakeUi;

TEST(RichPromptTest, StripRtfCodes) {
  // A control word swallows one blank after it, so the two blanks after "\b0" leave one between
  // the words.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\cf10 Red\\par ", "Red"},
      {"\\b Bold\\b0  and plain", "Bold and plain"},
      {"Override\\\\x.uti is", "Overrideis"}, // an escaped backslash starts a control word once unescaped
      {"tail \\b0", "tail "},
      {"no codes", "no codes"},
  };
  for (const auto& [rich, plain] : cases) EXPECT_EQ(unweave::StripRtfCodes(rich), plain) << rich;
}

TEST(RichPromptTest, NormalisesEveryKindOfLineBreak) {
  // Three spellings of a break end up as "\par " plus CR LF; the one already in that form is not
  // doubled.
  EXPECT_EQ(unweave::NormalisePromptBreaks("a\\par b\r\nc\\par \r\nd"), "a\\par \r\nb\\par \r\nc\\par \r\nd");
  EXPECT_EQ(unweave::NormalisePromptBreaks("first\r\nsecond"), "first\\par \r\nsecond");
}

TEST(RichPromptTest, FragmentIsNormalisedAndItsWidestLineMeasured) {
  TFakeUi ui;
  std::string prompt = "Short\r\n\\b Much longer line\\b0\\par \\fs32 x";
  const int32_t width = unweave::AutoDetermineWidth(prompt, 12, "Times New Roman", ui);
  EXPECT_EQ(prompt, "Short\\par \r\n\\b Much longer line\\b0\\par \r\n\\fs32 x");
  EXPECT_EQ(ui.LastMeasured, "Much longer line");
  EXPECT_TRUE(ui.LastMeasuredBold);
  EXPECT_DOUBLE_EQ(ui.LastMeasuredSize, 17.0); // largest "\fs" (16 points) + 1
  EXPECT_EQ(ui.LastMeasuredFont, "Times New Roman");
  // The widest line has 16 characters: 16 * 7 + 50 = 162.
  EXPECT_EQ(width, 16 * 7 + 50);
}

TEST(RichPromptTest, CompleteDocumentIsMeasuredInItsOwnFontAndLeftUnchanged) {
  TFakeUi ui;
  const std::string document =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\r\n\\viewkind4\\uc1\\pard\\fs20 Hello world\\par\r\nHi\r\n}";
  std::string prompt = document;
  unweave::AutoDetermineWidth(prompt, 12, "Times New Roman", ui);
  EXPECT_EQ(prompt, document);
  EXPECT_EQ(ui.LastMeasured, "Hello world");
  EXPECT_EQ(ui.LastMeasuredFont, "Arial");
  // "\fs20" counts half points: 20 / 2 = 10 points, plus 1.
  EXPECT_DOUBLE_EQ(ui.LastMeasuredSize, 11.0);
  EXPECT_FALSE(ui.LastMeasuredBold);
}

TEST(RichPromptTest, FragmentIsWrappedInTheDocumentFrame) {
  EXPECT_EQ(unweave::WrapPromptDocument("\\cf10 Red\\par Black", 12),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}}\r\n" +
                std::string(unweave::kColourTable) +
                "\r\n\\viewkind4\\uc1\\pard\\cf1\\f0\\fs24 \\cf10 Red\\par Black\r\n}");
  // Text that is already a document must not be framed twice.
  EXPECT_EQ(unweave::WrapPromptDocument("{\\rtf1 done}", 12), "{\\rtf1 done}");
}

} // namespace
