#pragma once

#include "patcher/app/window/LogViews.h"
#include "patcher/app/window/LogWidget.h"
#include "patcher/app/OpenedMod.h"
#include "patcher/app/StartAction.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;
class QTextBrowser;

namespace kestrun {

// The patcher's main window: shows the mod description, shapes itself from the instruction file's
// [Settings] and runs the patch engine once through TStartAction, with its own message boxes, open-
// file dialog, folder picker and log views. The dialogs are virtual so a test can answer them.
class TMainForm : public QMainWindow, public TStartActionUi {
public:
  // Design size of the window and its smallest size.
  static constexpr int kDesignWidth = 480;
  static constexpr int kDesignHeight = 426;
  static constexpr int kMinimumWidth = 480;
  static constexpr int kMinimumHeight = 400;

  // The mod's program folder receives "backup" and the log and holds its data folder; the names are
  // the start-up values taken from the command line. An empty program folder opens no mod: the window
  // says how to open one and the start button stays disabled.
  explicit TMainForm(const TOpenedMod& mod, QWidget* parent = nullptr);
  ~TMainForm() override;

  // --- Window events (called by Qt; public so tests and tools can drive the window) ---

  // Each time the window is shown: the first time, when the mod offers install options, asks which one
  // (see ChooseInstallOption); then warns of a missing instruction file or description (the start button
  // is then disabled), sets the caption and shows the description.
  void FormShow();
  // The start button: confirmation, the run with the log written into this window, the closing
  // message, the saved log. After a run only Exit stays enabled.
  void btnContinueClick();
  // Ends the program; asks "Are you sure you wish to quit?" first unless the start action is done.
  void btnQuitClick();
  // Repaints whichever log view is shown.
  void FormResize();
  // Every second double-click on the panel shows or hides the credit label.
  void Panel1DblClick();
  // File > Open mod...: asks for a mod folder (opened at the folder chosen last time), remembers it and
  // hands the mod it holds (ModOfFolder) to OnOpenMod, which shows that mod in a new window; nothing
  // happens when the question is cancelled.
  void OpenModClick();
  // File > Choose install option...: asks again which of the mod's install options to install, before a
  // run; the chosen option's instruction file and description are shown.
  void ChooseOptionClick();
  // File > Uninstall mod...: the start action's UninstallClick, its lines in the log view.
  void UninstallClick();
  // Help > About Kestrun: shows AboutText.
  void AboutClick();
  // The program's name, version and purpose.
  static std::string AboutText();

  // Called with the mod chosen by Open mod... (set by the program).
  std::function<void(const TOpenedMod& mod)> OnOpenMod;
  // Asks for the command that compiles the mod's scripts and, when it can be split into words,
  // remembers it (for later starts of the program too) and uses it for the run; an empty answer
  // sets none. A command that cannot be split is refused with a warning box.
  void btnScriptCompilerClick();

  // --- TStartActionUi, with real dialogs; each brings the log up to date first ---
  void ShowWarningBox(const std::string& text) override;
  void ShowInfoBox(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  std::optional<std::string> ExecuteOpenFile(const TOpenFileRequest& request) override;
  std::string BrowseForFolder(const TFolderRequest& request) override;
  TLogView& RichLogView() override;
  TLogView& PlainLogView() override;
  void RunStarting(bool showPlainLog) override;
  void StartActionEnded() override;

  // A failure no handler expected (the application's own error box, titled "Kestrun").
  virtual void ShowFailureBox(const std::string& text);
  // Ends the application.
  virtual void EndApplication();
  // The folder picker of Open mod..., opened at `startFolder`; empty when cancelled.
  virtual std::string AskModFolder(const std::string& startFolder);
  // The choice among the mod's install options: the chosen one's index, or nothing when cancelled.
  virtual std::optional<size_t> AskInstallOption(const std::vector<TInstallOption>& options);
  // The folder Open mod... chose last time, kept in the user's settings (empty when none).
  static std::string RememberedModFolder();
  // The about box with `text`.
  virtual void ShowAboutBox(const std::string& text);
  // The script compiler question, showing the command now set: the new command, or nothing when
  // cancelled.
  virtual std::optional<std::string> AskScriptCompiler(const std::string& current);
  // The command that compiles the mod's scripts, as the user last set it (empty: none).
  const std::string& ScriptCompiler() const noexcept { return scriptCompiler_; }

  bool Finished() const noexcept { return action_.Finished(); }
  // False when the window was opened without a mod.
  bool HasMod() const noexcept { return hasMod_; }
  bool CreditArmed() const noexcept { return creditArmed_; }
  // True while the engine runs (both buttons disabled, the window cannot be closed).
  bool Running() const noexcept { return running_; }
  // Appends every queued log line now.
  void FlushLogs();

  // The controls, by their names on the form. txtInfo is two widgets in the same place: the
  // description view, and the log widget that takes its place once the rich log starts.
  QFrame& Panel1() const { return *panel1_; }
  QTextBrowser& txtInfo() const { return *txtInfo_; }
  TLogWidget& txtInfoLog() const { return *txtInfoLog_; }
  TLogWidget& txtFallback() const { return *txtFallback_; }
  QFrame& Bevel1() const { return *bevel1_; }
  QPushButton& btnContinue() const { return *btnContinue_; }
  QPushButton& btnQuit() const { return *btnQuit_; }
  // Shown only for a mod that compiles scripts.
  QPushButton& btnScriptCompiler() const { return *btnScriptCompiler_; }
  QLabel& lblCoderTag() const { return *lblCoderTag_; }
  QStatusBar& StatusBar1() const { return *statusBar1_; }
  QAction& actOpenMod() const { return *actOpenMod_; }
  QAction& actChooseOption() const { return *actChooseOption_; }
  // The instruction file and the description the start button will use.
  const std::string& InstructionFileName() const noexcept { return action_.InstructionFileName(); }
  const std::string& DescriptionFileName() const noexcept { return action_.DescriptionFileName(); }
  QAction& actAbout() const { return *actAbout_; }
  QAction& actUninstall() const { return *actUninstall_; }

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  void BuildShortcuts();
  void BuildMenu();
  void ShowDescription(const std::string& path);
  void UseScriptCompiler(std::string commandLine);
  // Asks for one of the mod's install options when it offers some (each option left out is a warning):
  // false when it offers some and none was chosen, which leaves the start button disabled.
  bool ChooseInstallOption();
  void ShowState();

  TStartAction action_;
  bool hasMod_ = true;
  QFrame* panel1_ = nullptr;
  QTextBrowser* txtInfo_ = nullptr;
  TLogWidget* txtInfoLog_ = nullptr;
  TLogWidget* txtFallback_ = nullptr;
  QFrame* bevel1_ = nullptr;
  QPushButton* btnContinue_ = nullptr;
  QPushButton* btnQuit_ = nullptr;
  QPushButton* btnScriptCompiler_ = nullptr;
  QLabel* lblCoderTag_ = nullptr;
  QStatusBar* statusBar1_ = nullptr;
  QAction* actOpenMod_ = nullptr;
  QAction* actChooseOption_ = nullptr;
  QAction* actAbout_ = nullptr;
  QAction* actUninstall_ = nullptr;
  std::unique_ptr<TRichLogView> richLog_;
  std::unique_ptr<TPlainLogView> plainLog_;
  std::string scriptCompiler_;
  bool creditArmed_ = false;
  bool optionAsked_ = false;
  bool running_ = false;
  bool busyCursor_ = false;
};

} // namespace kestrun
