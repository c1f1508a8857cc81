#pragma once

#include "common/FileHelpers.h"
#include "common/GameLookup.h"
#include "patcher/app/InstallOption.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/engine/PatcherUi.h"
#include "patcher/engine/UKestrun.h"
#include "patcher/engine/ScriptCompiler.h"
#include "patcher/instructions/Instructions.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {

// What the start action asks of the main window (or of a front end standing in for it). Message
// boxes are modal; the answer of AskYesNo is Yes only when the user pressed Yes.
class TStartActionUi : public TPatcherDialogs {
public:
  // "Warning" box with one "OK" button.
  virtual void ShowWarningBox(const std::string& text) = 0;
  // "Information" box with one "OK" button.
  virtual void ShowInfoBox(const std::string& text) = 0;
  // "Confirm" box with "&Yes" and "&No"; true for Yes.
  virtual bool AskYesNo(const std::string& question) = 0;
  // The mod is already installed (its journal records a finished run): true to uninstall it and then
  // install it again, false to stop. By default the "Confirm" box.
  virtual bool AskReinstall(const std::string& question) { return AskYesNo(question); }
  // The mod's last run was interrupted: true to put back what it changed and then install, false to
  // stop. By default the "Confirm" box.
  virtual bool AskRecoverInterruptedRun(const std::string& question) { return AskYesNo(question); }
  // The window's rich-text view (txtInfo) and plain-text view (txtFallback).
  virtual TLogView& RichLogView() = 0;
  virtual TLogView& PlainLogView() = 0;
  // A run is about to start: disable both buttons, show the busy cursor, show the plain view in
  // place of the rich one when `showPlainLog`, and let pending events run so the changes paint.
  virtual void RunStarting(bool showPlainLog) = 0;
  // The start action is over, whatever happened (also after a declined question): restore the
  // cursor, enable Exit and give it the focus. Called before the log is saved.
  virtual void StartActionEnded() = 0;
};

// The instruction and description file names the program takes from its command line: the first
// argument when it ends in ".ini" (any letter case), the second when it ends in ".rtf".
struct TCommandLineNames {
  std::string InstructionFileName = "changes.ini";
  std::string DescriptionFileName = "info.rtf";
};
TCommandLineNames CommandLineNames(const std::vector<std::string>& arguments);

// How the window looks once shown (FormShow).
struct TShowState {
  std::string WindowCaption;
  bool InstallerMode = false;
  // The description's path when it exists (the window loads it into its rich view), else empty.
  std::string DescriptionPath;
  bool StartEnabled = true;
  // "In&stall Mod" or "&Start patching" when the description exists; empty: keep the design caption.
  std::string StartCaption;
  // The instruction file has a compile list, which needs the user's script compiler.
  bool CompilesScripts = false;
};

enum class TStartOutcome {
  NotStarted,       // "FileExists" was not true, or the question was declined
  Finished,         // the run returned; see the counts
  Failed,           // the run ended with a failure (one of the four handler classes, or UnlistedFailure)
  Refused,          // another run works in the program folder or the game folder (EFolderInUse)
  AlreadyInstalled, // the journal records an install of the mod and reinstalling was declined
  Interrupted       // the journal records an interrupted run and putting back its changes was declined
};

struct TStartResult {
  TStartOutcome Outcome = TStartOutcome::NotStarted;
  int32_t WarningCount = 0;
  int32_t ErrorCount = 0;
  // The saved log file ("installlog.rtf" or "installlog.txt" in the program folder), if any.
  std::optional<std::string> SavedLog;
  // The message of a failure outside the four handler classes that ended the run; the window shows
  // it in the application's error box.
  std::optional<std::string> UnlistedFailure;
  // Why the log was not saved when it was due.
  std::optional<std::string> LogSaveFailure;
};

// The main window's start-up checks and its start button, without the window: the Qt window and
// `kestrun-cli install` both use it, so they ask the same question, write the same log lines and
// save the same files.
class TStartAction {
public:
  // `programFolder` receives "backup" and the log, and holds the data folder "kestrundata" unless
  // `dataFolder` names a data folder of another name. Empty names become "changes.ini" and "info.rtf".
  TStartAction(std::string programFolder, std::string instructionFileName, std::string descriptionFileName,
               std::string dataFolder = {});

  // The install option's instruction file and description take the place of those named so far.
  void UseInstallOption(const TInstallOption& option);
  // The same start action with `programFolder` in place of the program folder (it receives the
  // backups and the log); the data folder stays this one's.
  TStartAction WithProgramFolder(std::string programFolder) const;
  // Where the run looks for the game folder when the instruction file asks it to (by default this user's
  // Steam libraries and Wine prefix).
  void SetGameLookupPlaces(common::TGameLookupPlaces places) { lookupPlaces_ = std::move(places); }

  // FormShow: warns when the instruction file or the description is missing (the start button is
  // then disabled) and reads the caption and the mode.
  TShowState FormShow(TStartActionUi& ui);

  // btnContinueClick: reads the settings, asks the confirmation question, claims the program folder
  // (another run working in it refuses the start), asks whether to reinstall a mod the install
  // journal shows as installed or to put back an interrupted run's changes, runs the engine with the window's dialogs
  // and log views, tells how the run ended and saves the log (atomically) when "LogLevel" is above 0 and the run
  // started. A failure outside the four handler classes and a log that cannot be written are returned in the result,
  // after the closing steps and the saving; the folders stay claimed until the log is saved.
  TStartResult BtnContinueClick(TStartActionUi& ui);

  // The window's "Uninstall mod..." action: asks first, claims the folders as a run does, puts back what
  // the mod's install journal records (each line shown in the rich log view), asks whether to put back
  // also the files changed since the install when there are any, and tells how it ended. Raises
  // nothing: a journal that cannot be read or folders another run holds end it with a warning box.
  TUndoReport UninstallClick(TStartActionUi& ui);

  // The mod's record in the game folder `gameFolder` (an answer of the game-folder picker): nothing when
  // it is no game folder (missing, or without "dialog.tlk").
  std::optional<TJournalPlace> RecordPlace(const std::string& gameFolder);
  // The game folder offered first (the one chosen last time, else the one the lookup finds), whatever the
  // instruction file's "LookupGameFolder" says; empty when there is none.
  std::string LookedUpGameFolder();

  // The run reads and changes files through `files` (not owned) instead of the host's (a dry run's).
  void UseFileSystem(common::TFileSystem& files) { files_ = &files; }
  // The file system the start action's own reads and changes go through: the run's, else the host's.
  common::TFileSystem& Files() const { return files_ != nullptr ? *files_ : common::HostFileSystem(); }

  // The script compiler the user configured, handed to the engine of the run.
  void SetScriptCompiler(TScriptCompilerSetting setting) { scriptCompiler_ = std::move(setting); }

  // True once the start action has been dealt with in any way; Exit then quits without asking.
  bool Finished() const noexcept { return finished_; }
  const std::string& ProgramFolder() const noexcept { return programFolder_; }
  const std::string& DataFolder() const noexcept { return dataFolder_; }
  const std::string& InstructionFileName() const noexcept { return instructionFileName_; }
  const std::string& DescriptionFileName() const noexcept { return descriptionFileName_; }

private:
  // What the run does first with the mod's install journal, asked of the user when the journal records
  // an install or an interrupted run; false (with the outcome set) when the user declined.
  // The record is the chosen game folder's: it is looked at (and an old journal of the program folder
  // taken over) only once that folder is claimed in `runFolders`.
  bool ChooseJournalStep(TStartActionUi& ui, TStartResult& result, common::FolderLocks& runFolders);
  // Takes over or ignores an old journal of the program folder, each line kept for the log.
  void NoteOldJournal(const TJournalPlace& place);
  // The game-folder picker's request, the lookup's lines not logged (no run has started).
  TFolderRequest GameFolderRequest();
  // The instruction file and its model, read again only when the file changed on disk since it was
  // last read: showing the window, the click and the run then read a large file once.
  using TReadInstructions = TInstructionFile; // the run takes it as it is
  TReadInstructions Instructions();

  std::string programFolder_;
  std::string dataFolder_;
  std::string instructionFileName_;
  std::string descriptionFileName_;
  std::string optionId_; // the install option chosen, empty for none
  // The game folder the picker answered before the run, when the mod installs into a game folder.
  std::optional<std::string> gameFolderAnswer_;
  std::vector<TOldJournalNote> journalNotes_;
  TScriptCompilerSetting scriptCompiler_;
  common::TFileSystem* files_ = nullptr;
  common::TGameLookupPlaces lookupPlaces_ = common::TGameLookupPlaces::OfThisUser();
  bool finished_ = false;
  TKestrun::TJournalStep journalStep_ = TKestrun::TJournalStep::None;
  struct TParsedInstructions {
    std::filesystem::path path;
    common::FileStamp stamp;
    TReadInstructions read;
  };
  std::optional<TParsedInstructions> parsed_;
};

} // namespace kestrun
