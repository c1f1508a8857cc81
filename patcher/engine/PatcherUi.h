#pragma once

#include "common/RichText.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrun {

// What the engine asks of the open-file dialog: the file name shown at first, the extension added
// to a name typed without one, the filter ("Description|*.ext": the text before the bar is shown,
// the pattern after it selects files) and the title.
struct TOpenFileRequest {
  std::string FileName;
  std::string DefaultExt;
  std::string Filter;
  std::string Title;
};

// What the engine asks of the folder picker: its title and the answer offered first with where it comes from
// ("the Steam library /x", "the folder chosen last time"), both empty when there is none. `TakeFound` is set
// when the instruction file asks the program to find the game folder itself ("LookupGameFolder"): a front end
// that cannot ask takes the offered folder then. `Game` (1 or 2, else 0) and `RememberedFile` say where the
// chosen folder is remembered (RememberChosenGameFolder).
struct TFolderRequest {
  std::string Title;
  std::string StartFolder;
  std::string FoundWhere;
  bool TakeFound = false;
  int32_t Game = 0;
  std::string RememberedFile;
};

// The dialogs the engine may show during a run. Front ends implement them with real widgets; the
// command line and the tests with scripted answers.
class TPatcherDialogs {
public:
  virtual ~TPatcherDialogs() = default;
  // The open-file dialog: the full path of the file the user chose, or nothing when cancelled.
  virtual std::optional<std::string> ExecuteOpenFile(const TOpenFileRequest& request) = 0;
  // The folder picker, opened at the request's start folder when it has one: the chosen folder's
  // path (no trailing separator except for a root), or empty text when cancelled.
  virtual std::string BrowseForFolder(const TFolderRequest& request) = 0;
};

// One shown line of the progress log, with everything both views need to draw it.
struct TLogLine {
  uint32_t Level = 0;      // a TLogLevel
  std::string Message;     // the text as written by the engine, UTF-8
  std::string PlainPrefix; // " [Error] \t" and the like, chosen at the moment of writing
  common::Rgb Color;       // the level's colour; a status line's colour follows the counts
  bool Bold = false;       // status lines

  // The plain-text form: prefix + message.
  std::string PlainText() const;
  // The rich-text form: " " + bullet (U+2022) + " " + "Error: " / "Warning: " as the level asks +
  // message, UTF-8.
  std::string RichText() const;
};

// A view the progress log is written into (the window's rich-text view or its plain-text view).
// The engine only appends: Clear happens once, before the first line of a run. AppendLine may
// queue the line; ProcessEvents is called after every WriteLog and is where a window lets pending
// events run and repaints when it sees fit (in batches, without relayouting per line).
class TLogView {
public:
  virtual ~TLogView() = default;
  virtual void Clear() = 0;
  virtual void AppendLine(const TLogLine& line) = 0;
  virtual void ProcessEvents() = 0;
};

} // namespace kestrun
