/*
 * Builds the modal message boxes and the file and folder pickers, turning the program's byte
 * strings into Qt text on the way in and chosen paths into file-system bytes on the way out.
 * Message boxes are made first and run in a separate step, so a box can also be drawn without
 * being shown. The open-file dialog is likewise configured before it runs, its bar-separated
 * filter being rewritten in Qt's form. No state is kept between calls.
 */
#include "patcher/app/window/QtDialogs.h"

#include "common/Text.h"
#include "patcher/engine/UProgressLog.h"

#include <QFile>
#include <QFileDialog>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>

#include <vector>

namespace kestrun::qtdialogs {

namespace {

// A message box that places itself at the centre of its screen once its size is known, whatever
// its owner window's position.
class TCentredMessageBox final : public QMessageBox {
public:
  using QMessageBox::QMessageBox;

protected:
  // The base handler goes first because QDialog may position the box itself there; the later move
  // then has the last word. On a 1920-pixel-wide area starting at 0, a 400-pixel box lands at x =
  // 760.
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimising; skipping
    // them leaves the box where the user dragged it.
    if (event->spontaneous()) return;
    // Applies any pending layout now, so the frame size read below fits the text and buttons.
    if (layout() != nullptr) layout()->activate();
    if (const QScreen* where = screen()) {
      const QRect area = where->availableGeometry();
      const QSize outer = frameGeometry().size();
      move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    }
  }
};

// Keeps empty fields, so descriptions and patterns stay in alternating positions: "A||B" gives
// "A", "" and "B", and empty input gives one empty part. The views point into the caller's text,
// which must outlive them.
std::vector<std::string_view> SplitAtBars(std::string_view filter) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return parts;
}

QString QtPatterns(std::string_view patterns) {
  QStringList list;
  for (const QString& pattern : ShownText(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    list << pattern.trimmed();
  }
  return list.join(QLatin1Char(' '));
}

} // namespace

QString ShownText(std::string_view bytes) { return QString::fromStdString(ToLogText(bytes)); }

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::unique_ptr<QMessageBox> MakeMessageBox(TBoxKind kind, const std::string& text, QWidget* parent) {
  auto box = std::make_unique<TCentredMessageBox>(parent);
  // Without this, Qt could take text that looks like markup for rich text and lose its line
  // breaks.
  box->setTextFormat(Qt::PlainText);
  box->setText(ShownText(text));
  switch (kind) {
    case TBoxKind::Warning:
      box->setWindowTitle(QStringLiteral("Warning"));
      box->setIcon(QMessageBox::Warning);
      break;
    case TBoxKind::Information:
      box->setWindowTitle(QStringLiteral("Information"));
      box->setIcon(QMessageBox::Information);
      break;
    case TBoxKind::Confirm:
      box->setWindowTitle(QStringLiteral("Confirm"));
      box->setIcon(QMessageBox::Question);
      break;
    case TBoxKind::Failure:
      box->setWindowTitle(QStringLiteral("Kestrun"));
      box->setIcon(QMessageBox::Critical);
      break;
    case TBoxKind::About:
      box->setWindowTitle(QStringLiteral("About Kestrun"));
      box->setIcon(QMessageBox::Information);
      break;
  }
  if (kind == TBoxKind::Confirm) {
    QPushButton* yes = box->addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box->setDefaultButton(yes);
    box->setEscapeButton(no);
  } else {
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
  }
  return box;
}

bool ExecMessageBox(TBoxKind kind, const std::string& text, QWidget* parent) {
  const std::unique_ptr<QMessageBox> box = MakeMessageBox(kind, text, parent);
  box->exec();
  // With custom buttons the result of exec() does not identify Yes, so the clicked button's role
  // is checked.
  return kind == TBoxKind::Confirm && box->clickedButton() != nullptr &&
         box->buttonRole(box->clickedButton()) == QMessageBox::YesRole;
}

QString QtFileFilter(std::string_view filter) {
  const std::vector<std::string_view> parts = SplitAtBars(filter);
  QStringList filters;
  // Each step takes a description and its patterns: "Text|*.rtf; *.txt" becomes "Text (*.rtf
  // *.txt)". A last description without patterns gets "*", so an empty filter yields "(*)".
  for (size_t i = 0; i < parts.size(); i += 2) {
    const QString description = ShownText(common::Trim(parts[i]));
    const QString patterns = i + 1 < parts.size() ? QtPatterns(parts[i + 1]) : QStringLiteral("*");
    const QString shownPatterns = QLatin1Char('(') + patterns + QLatin1Char(')');
    if (description.isEmpty()) {
      filters << shownPatterns;
    } else if (description.endsWith(shownPatterns)) {
      filters << description;
    } else {
      filters << description + QLatin1Char(' ') + shownPatterns;
    }
  }
  return filters.join(QStringLiteral(";;"));
}

void ConfigureOpenFileDialog(QFileDialog& dialog, const TOpenFileRequest& request) {
  dialog.setWindowTitle(ShownText(request.Title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The engine loads the chosen file at once; a name that does not exist would only end the run.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(QtFileFilter(request.Filter).split(QStringLiteral(";;")));
  dialog.setDefaultSuffix(ShownText(request.DefaultExt));
  dialog.selectFile(ShownText(request.FileName));
}

std::optional<std::string> ExecOpenFileDialog(const TOpenFileRequest& request, QWidget* parent) {
  QFileDialog dialog(parent);
  ConfigureOpenFileDialog(dialog, request);
  // An accepted dialog with an empty selection counts as cancelled, which also keeps constFirst()
  // off an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return LocalPath(dialog.selectedFiles().constFirst());
}

std::string BrowseForFolder(const std::string& title, const std::string& startFolder, QWidget* parent) {
  const QString folder =
      QFileDialog::getExistingDirectory(parent, ShownText(title), QString::fromStdString(startFolder));
  return folder.isEmpty() ? std::string() : LocalPath(QDir::toNativeSeparators(folder));
}

} // namespace kestrun::qtdialogs
