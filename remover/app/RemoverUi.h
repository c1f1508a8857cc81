#pragma once

// What the removal core asks of a front end. The core never opens a window: the Qt window implements this
// interface with real widgets, unweave-cli and the tests with scripted answers.
//
// Texts: prompts, titles, captions and messages are Windows-1252 bytes (as the instruction file and the report
// hold them); a prompt is a rich-text fragment or a complete document (see MsgBoxEx). Paths handed to or
// returned by PickFolder, CommonDialogShowOpen and ShellExecuteFile are host paths (UTF-8).
//
// State the window shows after loading (labels, caption, remove button, document view) is not pushed through
// this interface: loading returns it as data (TMainWindowState in UninstallData.h) and the window applies it.
// "The program ends" is likewise a result: TRemovalRun returns a TRunOutcome the window acts on. The registry
// read is a separate interface, common::TRegistryReader (common/WineRegistry.h), with the Wine-prefix reader
// common::TWineRegistry; the Steam libraries are common::TSteamLibraries (common/GameLookup.h).

#include "remover/app/MsgBoxExParams.h"

#include <cstdint>
#include <string>

namespace unweave {

// Icons of the standard system message box.
enum class TMessageIcon { Information, Exclamation, Critical };

// Result of the open-file dialog: the chosen path (empty when cancelled) and whether the dialog itself failed.
struct TOpenDialogResult {
  std::string Path;
  bool Failed = false;
};

class TRemoverUi {
public:
  virtual ~TRemoverUi() = default;

  // The rich message box (see TMsgBoxExParams); modal. Returns the 0-based index of the pressed button, or -1
  // when the box was closed without a button.
  virtual int32_t MsgBoxEx(const TMsgBoxExParams& box) = 0;

  // The standard system message box (system-modal, one OK button).
  virtual void StandardMessageBox(const std::string& title, const std::string& text, TMessageIcon icon) = 0;

  // The folder picker (folders only); a non-empty start folder is preselected. Returns the chosen folder, or
  // empty when cancelled.
  virtual std::string PickFolder(const std::string& startFolder, const std::string& title) = 0;

  // The open-file dialog. `filter` is "description|pattern" (for example "2da Files (*.2da)|*.2da").
  virtual TOpenDialogResult CommonDialogShowOpen(const std::string& title, const std::string& filter,
                                                 const std::string& startFolder) = 0;

  // Opens a document with the program the desktop associates with it. Returns a code above 32 on success,
  // 32 or less on failure (2 file not found, 31 no associated program, ...; ShellErrorText gives the texts).
  virtual int32_t ShellExecuteFile(const std::string& path) = 0;

  // Width in pixels of one line of plain text in the font at the size, bold or not.
  virtual int32_t MeasureTextWidth(const std::string& plainText, const std::string& fontName, double pointSize,
                                   bool bold) = 0;

  // Lets the window repaint and handle pending events between steps of a run.
  virtual void ProcessPendingEvents() = 0;

  // The screen's horizontal twips per pixel (15 at 96 dots per inch); widths in the instruction file are pixels.
  virtual int32_t TwipsPerPixelX() { return 15; }

  // A line of the game lookup: where it found the game, or what it passed over (a malformed Steam file, a
  // listed folder that is missing). The window has no place for such lines and drops them; the command line
  // prints them.
  virtual void LookupNote(const std::string& /*line*/) {}

  // Single-instance hook: true when another copy of the program already runs; loading then ends at once
  // without showing anything. The window implements it with a lock file.
  virtual bool AnotherInstanceIsRunning() { return false; }
};

} // namespace unweave
