/*
 * Carries out the remover's dialogs, document opening, text measuring and instance check with Qt.
 * Message texts and titles are converted from Windows-1252, while paths pass through as UTF-8.
 * Documents and links both go through OpenUrl and so through the replaceable UrlOpener. The
 * instance check is made once and its answer kept with the lock.
 */
#include "remover/app/window/QtRemoverUi.h"

#include "common/qt/RichTextQt.h"
#include "remover/controls/Create_RTB.h"
#include "remover/controls/ScreenUnits.h"
#include "remover/controls/frmMsgBoxEx.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace unweave {

namespace {

QMessageBox::Icon QtIcon(TMessageIcon icon) {
  switch (icon) {
    case TMessageIcon::Information:
      return QMessageBox::Information;
    case TMessageIcon::Exclamation:
      return QMessageBox::Warning;
    case TMessageIcon::Critical:
      return QMessageBox::Critical;
  }
  return QMessageBox::Information;
}

// The name becomes part of a file name, so only letters, digits, "_" and "-" are kept: "dev.one"
// gives "devone". LOGNAME stands in for an empty USER, and "user" for a name with nothing left.
QString SafeUserName() {
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
  QString safe;
  for (QChar c : user) {
    if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) safe += c;
  }
  return safe.isEmpty() ? QStringLiteral("user") : safe;
}

} // namespace

QString QtFileFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  // Parts are taken in pairs, and a last description without a pattern is dropped. "Talk
  // files|*.tlk;*.bak" gives "Talk files (*.tlk *.bak)", because Qt separates patterns with
  // blanks.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << (description.contains(QLatin1Char('(')) ? description : description + " (" + patterns + ")");
  }
  return filters.join(QStringLiteral(";;"));
}

TQtRemoverUi::TQtRemoverUi(QString lockFilePath) : lockFilePath_(std::move(lockFilePath)) {
  UrlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

TQtRemoverUi::~TQtRemoverUi() = default;

// The qualifier reaches the free function; the bare name would find this member instead.
int32_t TQtRemoverUi::MsgBoxEx(const TMsgBoxExParams& box) { return unweave::MsgBoxEx(box, owner_); }

void TQtRemoverUi::StandardMessageBox(const std::string& title, const std::string& text, TMessageIcon icon) {
  QMessageBox box(QtIcon(icon), common::FromCp1252(title), common::FromCp1252(text), QMessageBox::Ok, owner_);
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
}

std::string TQtRemoverUi::PickFolder(const std::string& startFolder, const std::string& title) {
  // A cancelled dialog gives a null QString, so the caller receives an empty path.
  const QString chosen = QFileDialog::getExistingDirectory(
      owner_, common::FromCp1252(title), QString::fromStdString(startFolder), QFileDialog::ShowDirsOnly);
  return chosen.toStdString();
}

TOpenDialogResult TQtRemoverUi::CommonDialogShowOpen(const std::string& title, const std::string& filter,
                                                     const std::string& startFolder) {
  const QString chosen = QFileDialog::getOpenFileName(owner_, common::FromCp1252(title),
                                                      QString::fromStdString(startFolder), QtFileFilter(filter));
  return TOpenDialogResult{chosen.toStdString(), false};
}

int32_t TQtRemoverUi::ShellExecuteFile(const std::string& path) {
  const QString file = QString::fromStdString(path);
  // Checked beforehand because the opener reports only success or failure and could not tell a
  // missing file from a missing program.
  if (file.isEmpty() || !QFileInfo::exists(file)) return kFileNotFound;
  return OpenUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())) ? kOpened : kNoAssociation;
}

// The middle test matters: calling an empty std::function would throw.
bool TQtRemoverUi::OpenUrl(const QUrl& url) { return url.isValid() && UrlOpener && UrlOpener(url); }

int32_t TQtRemoverUi::MeasureTextWidth(const std::string& plainText, const std::string& fontName, double pointSize,
                                       bool bold) {
  return unweave::MeasureTextWidth(plainText, fontName, pointSize, bold);
}

void TQtRemoverUi::ProcessPendingEvents() { QCoreApplication::processEvents(); }

int32_t TQtRemoverUi::TwipsPerPixelX() { return ScreenTwipsPerPixelX(); }

bool TQtRemoverUi::AnotherInstanceIsRunning() {
  // The first call decides, and later calls return the stored answer without touching the lock
  // again.
  if (!lockTaken_) {
    lockTaken_ = true;
    lock_ = std::make_unique<QLockFile>(lockFilePath_);
    // Only a live process keeps the lock; one left by a crashed run is taken over.
    lock_->setStaleLockTime(0);
    // A lock that cannot be made at all (unwritable temporary folder) does not keep the program from running.
    anotherInstance_ = !lock_->tryLock(0) && lock_->error() == QLockFile::LockFailedError;
  }
  return anotherInstance_;
}

// The user name in the file name gives users who share a temporary folder separate locks.
QString TQtRemoverUi::DefaultLockFilePath() {
  return QDir(QDir::tempPath()).filePath(QStringLiteral("unweave-%1.lock").arg(SafeUserName()));
}

} // namespace unweave
