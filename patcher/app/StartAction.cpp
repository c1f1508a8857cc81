/*
 * Checks a mod's files when the window is shown, runs the install behind the start button, and
 * undoes an install on request. These paths read the same cached instruction model through
 * Instructions(), so a file that has not changed is parsed once. An install goes from the question
 * to the program folder's lock, the game folder, the journal check, the engine, the closing steps
 * and last the saved log. The journal check leaves its decision in members (journalStep_,
 * journalNotes_, gameFolderAnswer_) that the engine setup then reads, so it has to come first.
 * Install and uninstall build the mod's record key from the same inputs, which is how one finds
 * what the other wrote.
 */
#include "patcher/app/StartAction.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/FolderLocks.h"
#include "common/HostPath.h"
#include "common/IniFile.h"
#include "common/ScratchFolder.h"
#include "common/Text.h"
#include "patcher/app/DryRun.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/engine/UKestrun.h"
#include "patcher/engine/UProgressLog.h"
#include "patcher/engine/Uninstall.h"

#include <exception>
#include <optional>

namespace kestrun {

namespace {

constexpr const char* kDefaultQuestion = "This will start patching the necessary game files. Do you want to do this?";
constexpr const char* kReinstallQuestion =
    "This mod is already installed. Do you want to uninstall it first and then install it again?";
constexpr const char* kRecoverQuestion =
    "The last installation of this mod was interrupted before it finished. Do you want to put back the files it "
    "changed as they were before it, and then install?";

std::string FinishedMessage(bool installerMode) {
  return std::string(installerMode ? "The Installer" : "The Patcher") +
         " is finished. Please check the progress log to ensure no errors or warnings occured.";
}

// How a failure ended the start action: one of the four handler classes in a warning box with its
// tag, any other failure kept for the caller's error box.
void NoteFailure(const std::exception& failure, TStartActionUi& ui, TStartResult& result) {
  // Only a folder claimed by another run counts as refused. The outcome is set before the message
  // is chosen, so it holds for tagged and untagged failures alike.
  result.Outcome =
      dynamic_cast<const EFolderInUse*>(&failure) != nullptr ? TStartOutcome::Refused : TStartOutcome::Failed;
  if (std::optional<std::string> tag = EngineFailureTag(failure)) {
    ui.ShowWarningBox("An error occured! " + std::string(failure.what()) + *tag);
  } else {
    result.UnlistedFailure = failure.what();
  }
}

constexpr const char* kUninstallQuestion =
    "This will put back every game file this mod changed as it was before the mod was installed, and delete "
    "the files it added. Do you want to do this?";

// Puts back what the journal records, each line shown in `view`, and adds the pass to `report`.
void UndoIntoView(const std::string& programFolder, const TJournalPlace& place, bool force, TLogView& view,
                  TUndoReport& report) {
  // Runs once without force and, if the user agrees, a second time with it, both adding to the
  // same report.
  TUndoOptions options;
  options.Force = force;
  const TUndoReport pass = UninstallMod(programFolder, place, options);
  for (const TUndoLine& line : pass.Lines) view.AppendLine(MakeLogLine(line.Text, line.Level, 0, 0));
  view.ProcessEvents();
  // Has to be worked out before the lines are inserted below, because an empty report is what
  // marks the first pass.
  const bool firstPass = report.Lines.empty() && !force;
  report.Lines.insert(report.Lines.end(), pass.Lines.begin(), pass.Lines.end());
  report.Restored += pass.Restored;
  report.Deleted += pass.Deleted;
  report.Warnings += pass.Warnings;
  report.Failures += pass.Failures;
  // Replaced, not added: the forced pass deals with the conflicts the first one left. If the first
  // pass restores 4 files and leaves 2 conflicts, and the forced pass restores those 2, the report
  // ends with 6 restored and 0 conflicts.
  report.Conflicts = pass.Conflicts;
  if (firstPass) report.NothingRecorded = pass.NothingRecorded;
}

// Conflicts and failures get a sentence only when there are any. With 5 restored, 2 deleted and 1
// conflict the text is "The mod is uninstalled: 5 files put back, 2 removed." followed by the
// sentence about the 1 changed file.
std::string UndoSummary(const TUndoReport& report) {
  if (report.NothingRecorded) return "Nothing to uninstall: this mod's install journal records no change.";
  std::string text = "The mod is uninstalled: " + std::to_string(report.Restored) + " files put back, " +
                     std::to_string(report.Deleted) + " removed.";
  if (report.Conflicts > 0) {
    text +=
        " " + std::to_string(report.Conflicts) + " files changed since the mod was installed were left as they are.";
  }
  if (report.Failures > 0) text += " " + std::to_string(report.Failures) + " files could not be put back.";
  return text;
}

} // namespace

// The two arguments are tested independently, and one that does not fit leaves its default. For
// example "somemod" "readme.rtf" gives "changes.ini" and "readme.rtf".
TCommandLineNames CommandLineNames(const std::vector<std::string>& arguments) {
  TCommandLineNames names;
  if (!arguments.empty() && common::EndsWithIgnoreCase(arguments[0], ".ini")) names.InstructionFileName = arguments[0];
  if (arguments.size() >= 2 && common::EndsWithIgnoreCase(arguments[1], ".rtf")) {
    names.DescriptionFileName = arguments[1];
  }
  return names;
}

// programFolder_ is declared before dataFolder_ and so is initialised first; the default data
// folder is built from that member, since the parameter has been moved from by then. Keep the
// declaration order in the class. An empty description name is filled in here, an empty
// instruction name by the methods that use it.
TStartAction::TStartAction(std::string programFolder, std::string instructionFileName, std::string descriptionFileName,
                           std::string dataFolder)
    : programFolder_(common::WithTrailingSeparator(std::move(programFolder))),
      dataFolder_(dataFolder.empty()
                      ? common::WithTrailingSeparator(common::ResolveChild(programFolder_, "kestrundata").string())
                      : common::WithTrailingSeparator(std::move(dataFolder))),
      instructionFileName_(std::move(instructionFileName)),
      descriptionFileName_(std::move(descriptionFileName)) {
  if (descriptionFileName_.empty()) descriptionFileName_ = "info.rtf";
}

// The new file name no longer matches the path of the cached model, so the next Instructions()
// call reads the option's own file. The ID becomes part of the record key.
void TStartAction::UseInstallOption(const TInstallOption& option) {
  optionId_ = option.Id;
  instructionFileName_ = option.InstructionFileName;
  descriptionFileName_ = option.DescriptionFileName;
}

// Everything else is copied, including the cached model and the pointer to the file system, which
// both actions then share.
TStartAction TStartAction::WithProgramFolder(std::string programFolder) const {
  TStartAction moved = *this;
  moved.programFolder_ = common::WithTrailingSeparator(std::move(programFolder));
  return moved;
}

// May be called again, for instance after an option was chosen. Both files are checked in one
// call, so the user can get two warnings, and either one disables the start button.
TShowState TStartAction::FormShow(TStartActionUi& ui) {
  finished_ = false;
  if (instructionFileName_.empty()) instructionFileName_ = "changes.ini";
  TShowState state;
  const std::filesystem::path instructionPath = common::ResolveBelow(dataFolder_, instructionFileName_);
  if (!common::FileExists(instructionPath)) {
    ui.ShowWarningBox("WARNING! Cannot locate the INI file \"" + instructionFileName_ + "\" with work instructions!");
    state.StartEnabled = false;
  }
  const std::shared_ptr<const TInstructions> instructions = Instructions().model;
  state.InstallerMode = instructions->Settings.InstallerMode;
  state.WindowCaption = instructions->Settings.WindowCaption;
  state.CompilesScripts = instructions->HasCompileList;
  const std::filesystem::path descriptionPath = common::ResolveBelow(dataFolder_, descriptionFileName_);
  if (common::FileExists(descriptionPath)) {
    state.DescriptionPath = descriptionPath.string();
    state.StartCaption = state.InstallerMode ? "In&stall Mod" : "&Start patching";
  } else {
    ui.ShowWarningBox("Unable to load the instructions text! Make sure the \"" + common::FolderName(dataFolder_) +
                      "\" folder containing the \"" + descriptionFileName_ +
                      "\" file is located in the same folder as this application.");
    state.StartEnabled = false;
  }
  return state;
}

// Whatever happens before or during the run, control reaches the closing steps: standard failures
// are turned into the result, and others are kept until the end.
TStartResult TStartAction::BtnContinueClick(TStartActionUi& ui) {
  if (instructionFileName_.empty()) instructionFileName_ = "changes.ini";
  // This copy shares ownership of the model, so `settings` stays valid even if a later
  // Instructions() call replaces the cache while a box is open. The engine gets this same copy.
  const TReadInstructions instructions = Instructions();
  const TSettings& settings = instructions.model->Settings;
  TStartResult result;
  bool started = false;
  std::exception_ptr foreignFailure;
  // The folders this run works in, held until its log is saved.
  common::FolderLocks runFolders(kRunLockFileName);

  // Without FileExists no question is asked. A message of "N/A" starts without asking, and an
  // empty one asks the default question.
  if (!settings.FileExists) {
    ui.ShowWarningBox("Unable to load the " + instructionFileName_ + " file! Make sure the \"" +
                      common::FolderName(dataFolder_) + "\" folder is located in the same folder as this application.");
  } else if (settings.ConfirmMessage == "N/A" ||
             ui.AskYesNo(settings.ConfirmMessage.empty() ? kDefaultQuestion : settings.ConfirmMessage)) {
    // Another run in this program folder writes its backups and its log here: this one does not start.
    try {
      // The lock comes before the clean-up below, which would otherwise delete the temporary files
      // of a run still at work here.
      if (!Files().LockFolder(runFolders, programFolder_)) throw EFolderInUse(programFolder_);
      // Also when the journal stops the run before it begins: what a killed run left goes now.
      RemoveProgramFolderTemporaries(programFolder_, Files());
      common::ScratchFolder::RemoveAbandoned(kDryRunScratchPrefix);
      // An installer's record is in its game folder: the folder is asked before whether to reinstall.
      gameFolderAnswer_.reset();
      // The reset above drops the answer of an earlier click. Outside installer mode it stays
      // empty, and the journal check then has no record to look at.
      if (settings.InstallerMode) gameFolderAnswer_ = ui.BrowseForFolder(GameFolderRequest());
      started = ChooseJournalStep(ui, result, runFolders);
    } catch (const std::exception& failure) {
      NoteFailure(failure, ui, result);
    }
    // With LogLevel 0 the rich view stays, even when a plain-text log is asked for.
    if (started) ui.RunStarting(settings.PlaintextLog && settings.LogLevel > 0);
  }

  // The recorders hold what the views show, so the saved log is the shown log in either front end.
  TLogRecorder richLog(&ui.RichLogView());
  // Both recorders live outside the block below because their lines are saved after the engine is
  // gone.
  TLogRecorder plainLog(&ui.PlainLogView());
  if (started) {
    try {
      TKestrun engine(instructionFileName_, ui, programFolder_, dataFolder_, instructions);
      engine.SetRichLog(&richLog);
      engine.SetPlainLog(&plainLog);
      engine.FileHandler().ShareFolderLocks(runFolders);
      engine.SetScriptCompiler(scriptCompiler_);
      engine.FileHandler().SetGameLookupPlaces(lookupPlaces_);
      engine.SetJournalStep(journalStep_);
      if (files_ != nullptr) engine.UseFileSystem(*files_);
      // Must be built from the same inputs as in RecordPlace, or a later start or uninstall would
      // look for the record under another key.
      engine.SetModKey(ModRecordKey(settings, optionId_, instructionFileName_, dataFolder_));
      if (gameFolderAnswer_) engine.SetGameFolderAnswer(*gameFolderAnswer_);
      for (const TOldJournalNote& note : journalNotes_)
        engine.AddJournalNote(note.Text, note.Ignored ? llWarning : llInstall);
      try {
        engine.Run();
        result.Outcome = TStartOutcome::Finished;
      } catch (...) {
        // The engine is destroyed before the outer handlers run, so its counts are copied here.
        // The bare `throw` keeps the failure's real type, which NoteFailure tests.
        result.WarningCount = engine.WarningCount();
        result.ErrorCount = engine.ErrorCount();
        throw;
      }
      result.WarningCount = engine.WarningCount();
      result.ErrorCount = engine.ErrorCount();
      ui.ShowInfoBox(FinishedMessage(settings.InstallerMode));
    } catch (const std::exception& failure) {
      NoteFailure(failure, ui, result);
    } catch (...) {
      // Not a standard failure at all: passed on as it is, after the closing steps and the saving.
      result.Outcome = TStartOutcome::Failed;
      foreignFailure = std::current_exception();
    }
  }

  ui.StartActionEnded();
  finished_ = true;
  // A failed run saves its log too. A declined or refused start does not, so it leaves the log of
  // the last run in place.
  if (started && settings.LogLevel > 0) {
    const bool plain = settings.PlaintextLog;
    const std::filesystem::path path =
        Files().ResolveChild(programFolder_, plain ? "installlog.txt" : "installlog.rtf");
    try {
      Files().ReplaceWholeFile(path, plain ? PlainLogDocument(plainLog.Lines()) : RichLogDocument(richLog.Lines()));
      result.SavedLog = path.string();
    } catch (const std::exception& failure) {
      // Leaves Outcome alone: a finished run stays finished when only its log could not be
      // written.
      result.LogSaveFailure = failure.what();
    }
  }
  // The caller gets the exception instead of `result`, but the log has been dealt with by now.
  if (foreignFailure) std::rethrow_exception(foreignFailure);
  return result;
}

TStartAction::TReadInstructions TStartAction::Instructions() {
  if (instructionFileName_.empty()) instructionFileName_ = "changes.ini";
  const std::filesystem::path path = common::ResolveBelow(dataFolder_, instructionFileName_);
  // Taken before the file is loaded: if the file changes in between, the cache keeps the older
  // stamp and the next call reads it again.
  const std::optional<common::FileStamp> stamp = common::StampOf(path);
  if (parsed_ && stamp && parsed_->path == path && parsed_->stamp == *stamp) return parsed_->read;
  const TReadInstructions read = ParsedFile(common::IniFile::Load(path));
  if (stamp) {
    parsed_ = TParsedInstructions{path, *stamp, read};
  } else {
    // A file that cannot be stamped is not cached, so each call loads it afresh until a stamp is
    // available.
    parsed_.reset();
  }
  return read;
}

TUndoReport TStartAction::UninstallClick(TStartActionUi& ui) {
  TUndoReport report;
  // Declining returns an empty report before RunStarting, so there is no busy state to end.
  if (!ui.AskYesNo(kUninstallQuestion)) return report;
  ui.RunStarting(false);
  TLogView& view = ui.RichLogView();
  view.Clear();
  try {
    const std::string answer = ui.BrowseForFolder(GameFolderRequest());
    const std::optional<TJournalPlace> place = RecordPlace(answer);
    // Raised to reach the handler below, which ends the busy state and shows the text in the
    // warning box.
    if (!place)
      throw EAbort("Error! Invalid game folder specified, dialog.tlk file not found!",
                   EAbort::kErrGameFolderNoDialogTlk);
    UndoIntoView(programFolder_, *place, false, view, report);
    if (report.Conflicts > 0 &&
        ui.AskYesNo(std::to_string(report.Conflicts) +
                    " files changed since the mod was installed (by another mod or by hand) were left as they are. "
                    "Do you want to put them back as they were before the mod anyway?")) {
      // Adds to the same report, so the summary below covers both passes.
      UndoIntoView(programFolder_, *place, true, view, report);
    }
    ui.StartActionEnded();
    ui.ShowInfoBox(UndoSummary(report));
  } catch (const std::exception& failure) {
    ui.StartActionEnded();
    // Unlike NoteFailure, this shows every standard failure in the box, with a tag only where
    // there is one. The report returned still holds the passes that were completed.
    ui.ShowWarningBox("An error occured! " + std::string(failure.what()) + EngineFailureTag(failure).value_or(""));
  }
  return report;
}

// The path is made absolute, given a trailing separator and normalised, so that different
// spellings of a folder name one record: "/games/x/../y" becomes "/games/y/".
std::optional<TJournalPlace> TStartAction::RecordPlace(const std::string& gameFolder) {
  if (!IsGameFolder(gameFolder, Files())) return std::nullopt;
  const std::shared_ptr<const TInstructions> model = Instructions().model;
  return TJournalPlace{std::filesystem::path(common::WithTrailingSeparator(common::AbsolutePath(gameFolder).string()))
                           .lexically_normal(),
                       ModRecordKey(model->Settings, optionId_, instructionFileName_, dataFolder_)};
}

std::string TStartAction::LookedUpGameFolder() { return GameFolderRequest().StartFolder; }

TFolderRequest TStartAction::GameFolderRequest() {
  return GameFolderRequestFor(Instructions().model->Settings, lookupPlaces_, [](const std::string&, uint32_t) {});
}

void TStartAction::NoteOldJournal(const TJournalPlace& place) {
  if (std::optional<TOldJournalNote> note = AdoptOldJournal(programFolder_, place, Files()))
    journalNotes_.push_back(*note);
}

bool TStartAction::ChooseJournalStep(TStartActionUi& ui, TStartResult& result, common::FolderLocks& runFolders) {
  // Cleared first, since the same object may be started again and must not carry over an earlier
  // click's decision.
  journalStep_ = TKestrun::TJournalStep::None;
  journalNotes_.clear();
  const std::optional<TJournalPlace> place = gameFolderAnswer_ ? RecordPlace(*gameFolderAnswer_) : std::nullopt;
  // No game folder: the run refuses it with its own message, before it changes anything.
  if (!place) return true;
  const std::string gameFolder = place->GameFolder.string();
  // The failure is caught in BtnContinueClick, where it becomes the outcome Refused.
  if (!Files().LockFolder(runFolders, gameFolder)) throw EFolderInUse(common::WithTrailingSeparator(gameFolder));
  NoteOldJournal(*place);
  // Loaded only after an old journal has been taken over, so an install recorded there is seen
  // here as well.
  const TInstallJournal journal = TInstallJournal::Load(*place, Files());
  // A recorded install is tested first, so the question about an interrupted run comes up only
  // when no install is recorded.
  if (journal.RecordsInstall()) {
    // A second install on top of the first would add every row and string twice.
    if (!ui.AskReinstall(kReinstallQuestion)) {
      result.Outcome = TStartOutcome::AlreadyInstalled;
      return false;
    }
    // Only notes the step. Nothing is undone here; the engine receives the step before it runs.
    journalStep_ = TKestrun::TJournalStep::UndoEarlierInstall;
  } else if (journal.HasUnfinishedRun()) {
    // Installing over a half-done run would back up the mod's own files as if they were the player's.
    if (!ui.AskRecoverInterruptedRun(kRecoverQuestion)) {
      result.Outcome = TStartOutcome::Interrupted;
      return false;
    }
    journalStep_ = TKestrun::TJournalStep::RecoverInterruptedRun;
  }
  return true;
}

} // namespace kestrun
