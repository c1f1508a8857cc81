#include "remover/controls/Create_RTB.h"

#include "common/Cp1252.h"
#include "common/FileHelpers.h"
#include "common/RtfReader.h"
#include "common/qt/RichTextQt.h"

#include <QFontMetricsF>
#include <QUrl>

#include <cmath>
#include <exception>

namespace unweave {

TRichEditView::TRichEditView(QWidget* parent, bool linkDetection)
    : QTextBrowser(parent), linkDetection_(linkDetection) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (OnLinkClicked) OnLinkClicked(url.toString());
  });
}

void TRichEditView::LoadRichText(std::string_view bytes) {
  common::SetStyledDocument(*document(), common::ReadRtf(bytes),
                            linkDetection_ ? common::LinkDetection::On : common::LinkDetection::Off);
  moveCursor(QTextCursor::Start);
}

TRichEditView* CreateRichEdit(QWidget* parent, const QRect& geometry, const std::filesystem::path& filePath,
                              std::string_view text, bool linkDetection) {
  auto* view = new TRichEditView(parent, linkDetection);
  view->setGeometry(geometry);
  std::string content(text);
  if (!filePath.empty() && common::FileExists(filePath)) {
    try {
      content = common::ReadWholeFile(filePath);
    } catch (const std::exception&) {
      // An unreadable document leaves the given text in the view; the window stays usable without it.
    }
  }
  view->LoadRichText(content);
  return view;
}

// Measured in the font the view itself resolves for the same style (including the fallback face for a font this
// system lacks), so a line measured here fits the view as drawn.
int32_t MeasureTextWidth(const std::string& plainText, const std::string& fontName, double pointSize, bool bold) {
  common::TextStyle style;
  style.fontName = common::Cp1252ToUtf8(fontName);
  style.pointSize = pointSize;
  style.bold = bold;
  const QFont font = common::ToTextCharFormat(style).font();
  const QFontMetricsF metrics(font);
  return static_cast<int32_t>(
      std::ceil(metrics.horizontalAdvance(QString::fromStdString(common::Cp1252ToUtf8(plainText)))));
}

} // namespace unweave
