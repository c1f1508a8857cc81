#pragma once

// The desktop's side of the remover's UI interface: the rich message box, Qt's message box, folder picker
// and open-file dialog, the desktop's default programs, the screen's fonts and units, and the single-instance
// lock.

#include "remover/app/RemoverUi.h"

#include <QLockFile>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace unweave {

class TQtRemoverUi : public TRemoverUi {
public:
  // Codes ShellExecuteFile returns.
  static constexpr int32_t kOpened = 42;
  static constexpr int32_t kFileNotFound = 2;
  static constexpr int32_t kNoAssociation = 31;

  // `lockFilePath`: the file that marks a running instance (DefaultLockFilePath() for the program).
  explicit TQtRemoverUi(QString lockFilePath = DefaultLockFilePath());
  ~TQtRemoverUi() override;

  // The window the dialogs belong to (centred over it, modal to it); may be null.
  void SetOwner(QWidget* owner) { owner_ = owner; }

  // frmMsgBoxEx, modal to the owner.
  int32_t MsgBoxEx(const TMsgBoxExParams& box) override;
  // A modal QMessageBox with the title, text and icon, application-modal and above other windows.
  void StandardMessageBox(const std::string& title, const std::string& text, TMessageIcon icon) override;
  std::string PickFolder(const std::string& startFolder, const std::string& title) override;
  TOpenDialogResult CommonDialogShowOpen(const std::string& title, const std::string& filter,
                                         const std::string& startFolder) override;
  // kFileNotFound for a path that names nothing, kOpened when the desktop opened it, else kNoAssociation.
  int32_t ShellExecuteFile(const std::string& path) override;
  int32_t MeasureTextWidth(const std::string& plainText, const std::string& fontName, double pointSize,
                           bool bold) override;
  void ProcessPendingEvents() override;
  int32_t TwipsPerPixelX() override;
  // Takes the lock on the first call and keeps it while this object lives; true when another process holds it.
  bool AnotherInstanceIsRunning() override;

  // Opens an address (a link of the info document) with the desktop's program; false when nothing opened it.
  bool OpenUrl(const QUrl& url);

  // Opens addresses and documents; QDesktopServices::openUrl unless replaced (tests).
  std::function<bool(const QUrl&)> UrlOpener;

  // "unweave-<user>.lock" in the temporary folder.
  static QString DefaultLockFilePath();

private:
  QPointer<QWidget> owner_;
  QString lockFilePath_;
  std::unique_ptr<QLockFile> lock_;
  bool lockTaken_ = false;
  bool anotherInstance_ = false;
};

// "description|pattern" filters as Qt's open-file dialog writes them: "description (pattern)" joined with ";;"
// (a description that already shows its patterns is kept as it is).
QString QtFileFilter(const std::string& filter);

} // namespace unweave
