#pragma once

// The rich-text view of both remover windows: the main window's info document (with detected links that open
// on a click) and the message box's prompt. Rich text is read by the project's RTF reader and shown in the
// colours, sizes and faces the author wrote.

#include <QRect>
#include <QString>
#include <QTextBrowser>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace unweave {

class TRichEditView : public QTextBrowser {
public:
  // With `linkDetection`, web and mail addresses in the text become links; a left click on one (on release)
  // calls OnLinkClicked with the address. The view never navigates by itself.
  TRichEditView(QWidget* parent, bool linkDetection);

  // Replaces the content with a rich-text document (RTF bytes; other bytes are shown as plain text).
  void LoadRichText(std::string_view bytes);

  bool LinkDetection() const { return linkDetection_; }

  std::function<void(const QString& address)> OnLinkClicked;

private:
  bool linkDetection_;
};

// Creates the view as a child of `parent` at `geometry` and fills it with the rich text of the file when
// `filePath` names a readable file, else with `text`. Never fails: an unreadable file shows `text`.
TRichEditView* CreateRichEdit(QWidget* parent, const QRect& geometry, const std::filesystem::path& filePath,
                              std::string_view text, bool linkDetection);

// Width in pixels of one line of plain text (Windows-1252 bytes) as the view draws it in the font at the size,
// bold or not (rounded up).
int32_t MeasureTextWidth(const std::string& plainText, const std::string& fontName, double pointSize, bool bold);

} // namespace unweave
