/*
 * Checks the rich text view that loads an RTF file, or shows a given text when the file is
 * missing, and the text measurement that goes with it. Files are written to a temporary folder by
 * the fixture. Link clicks are sent as real mouse events at points worked out from the laid-out
 * text, so that view has to be on screen first.
 */
#include "remover/controls/Create_RTB.h"

#include "tests/support/TempFolder.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using RichEditView = testsupport::TempFolderTest;

constexpr char kInfoDocument[] =
    "{\\rtf1\\ansi{\\colortbl ;\\red0\\green128\\blue0;}\\cf1 Updates: www.example.org/mod\\cf0  and more\\par}";

// The viewport point in the middle of the text's first occurrence.
QPoint PointOf(unweave::TRichEditView& view, const QString& text) {
  QTextCursor cursor = view.document()->find(text);
  // The search leaves the match selected; two characters past its start is inside the word, clear
  // of the edge where a link begins.
  cursor.setPosition(cursor.selectionStart() + 2);
  return view.cursorRect(cursor).center();
}

TEST_F(RichEditView, LoadsTheFileWithItsColoursAndLinksThatOpenOnAClick) {
  const auto path = tmp.Write("uninstall/uninstall_info.rtf", kInfoDocument);
  QWidget window;
  window.resize(600, 300);
  // The window is the parent and deletes the view; the views made without a parent below are held
  // in a unique_ptr instead.
  unweave::TRichEditView* view = unweave::CreateRichEdit(&window, QRect(10, 20, 500, 200), path, "unused", true);
  std::vector<QString> opened;
  view->OnLinkClicked = [&opened](const QString& address) { opened.push_back(address); };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  EXPECT_EQ(view->parentWidget(), &window);
  EXPECT_EQ(view->geometry(), QRect(10, 20, 500, 200));
  // The first space after \cf0 only ends the control word, so just one of the two is shown.
  EXPECT_EQ(view->toPlainText(), "Updates: www.example.org/mod and more");
  const QTextFragment first = view->document()->firstBlock().begin().fragment();
  EXPECT_EQ(first.charFormat().foreground().color(), QColor(0, 128, 0));

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, PointOf(*view, "Updates"));
  EXPECT_TRUE(opened.empty()) << "plain text opens nothing";
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, PointOf(*view, "example"));
  EXPECT_EQ(opened, std::vector<QString>{"http://www.example.org/mod"});
}

TEST_F(RichEditView, MissingOrPlainSourcesShowTheGivenText) {
  std::unique_ptr<unweave::TRichEditView> missing(
      unweave::CreateRichEdit(nullptr, QRect(), tmp.Path() / "none.rtf", "{\\rtf1 fallback\\par}", false));
  EXPECT_EQ(missing->toPlainText(), "fallback");

  std::unique_ptr<unweave::TRichEditView> noLinks(
      unweave::CreateRichEdit(nullptr, QRect(), tmp.Write("info.rtf", kInfoDocument), "", false));
  // The address sits in the first paragraph, so walking that block's fragments is enough.
  for (auto it = noLinks->document()->firstBlock().begin(); !it.atEnd(); ++it) {
    EXPECT_FALSE(it.fragment().charFormat().isAnchor()) << "links are detected only when asked";
  }
}

TEST(MeasureTextWidth, GrowsWithSizeBoldnessAndText) {
  const int32_t base = unweave::MeasureTextWidth("Do you wish to continue?", "Times New Roman", 13, false);
  // The bounds are loose because the width depends on the fonts installed.
  EXPECT_GT(base, 100);
  EXPECT_LT(base, 400);
  // Doubling the size need not double the width exactly, so one and a half times is enough.
  EXPECT_GT(unweave::MeasureTextWidth("Do you wish to continue?", "Times New Roman", 26, false), base * 3 / 2);
  EXPECT_GT(unweave::MeasureTextWidth("Do you wish to continue?", "Times New Roman", 13, true), base);
  EXPECT_EQ(unweave::MeasureTextWidth("", "Times New Roman", 13, false), 0);
}

} // namespace
