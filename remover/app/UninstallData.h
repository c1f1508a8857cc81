#pragma once

// The remover's instruction file "uninstall\uninstall_data.ini" and the main window's start-up that reads it.
// The file is read line by line; a key is recognised when the line's first characters, lower-cased, equal it
// (no blanks are skipped), and its value is the rest of the line, untrimmed. Multi-line messages sit between
// marker lines and are cut out of the whole text by a case-sensitive search for the markers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace unweave {

class TRemoverUi;

// A prompted deletion or restore: the path as written after "=" (relative to the game folder), its rich-text
// message and its width in twips (0 or less: the default width applies).
struct TPromptItem {
  std::string Path;
  std::string Message;
  int32_t Width = 0;
  int32_t Number = 0; // the N of its "#q..._file_<N>=" line
};

// The loaded instructions. Widths are twips.
struct TUninstallData {
  std::filesystem::path InstructionPath;
  int32_t DefaultFormatWidth = 0;
  std::string WindowCaption;
  int16_t Game = 0;
  bool GameSelect = false;
  std::string ConfirmText;
  std::string ConfirmTitle;
  int32_t ConfirmFormatWidth = 0;
  bool ConfirmBeep = false;
  bool ExplicitPresent = false;
  std::string ExplicitText;
  std::string ExplicitTitle;
  int32_t ExplicitIcon = 0;
  int32_t ExplicitFormatWidth = 0;
  bool ExplicitBeep = false;
  std::vector<TPromptItem> QDeleteItems;
  std::vector<TPromptItem> QRestoreItems;
  bool Restore2da = false;
  std::vector<std::filesystem::path> BackupPaths; // the patcher's 2DA backups found at start, listing order
  bool BackupsFound = false;
  std::string MissingBackupLines; // report lines for expected 2DA names without a backup
  bool InstructionsBroken = false;
};

// What the main window shows once loading is over.
struct TMainWindowState {
  bool EndAtOnce = false;           // another instance runs: close without showing anything
  bool InfoDocumentMissing = false; // show lblNORTF (kNoInfoCaption) and use the compact height
  std::string Label1Caption;        // kModToRemoveCaption, or kBrokenCaption in the broken state
  bool Label1Alarm = false;         // broken state: Label1 in red (255, 0, 0) at 12 points
  bool RemoveEnabled = false;       // cmdRemoveMod (and Alt+R) usable
  std::string Caption;              // window caption; empty: keep the designed one
  bool ShowDocumentView = false;    // create the rich view at txtRAW's place and load InfoDocumentPath into it
  std::filesystem::path InfoDocumentPath;
};

struct TLoadResult {
  TUninstallData Data;
  TMainWindowState Window;
};

inline constexpr std::string_view kNoInfoCaption = "Uninstall_Info.rtf Was NOT FOUND";
inline constexpr std::string_view kModToRemoveCaption = "Mod to Remove";
inline constexpr std::string_view kBrokenCaption = "INI Errors Encountered - Mod Removal Disabled until INI is fixed.";

// The window's start-up (Form_Load): reads the instruction file below `programFolder`, validates it (a
// validation failure shows a standard "Aborting" box, an unexpected one the error report box located at
// "Form Load"; both leave the broken state), takes the inventory of the patcher's 2DA backups when 2DA
// restoration is on and applies the defaults. Never raises.
TLoadResult LoadUninstallData(const std::filesystem::path& programFolder, TRemoverUi& ui);

// The text of an instruction file with every lone LF turned into CR LF. Files written on Linux end
// their lines with LF alone; read as they stand, such a file would be one long line and do nothing.
// Raises what common::ReadWholeFile raises.
std::string ReadInstructionText(const std::filesystem::path& path);

// The lines of an instruction file: a line ends at CR or CR LF; a lone LF stays part of its line.
std::vector<std::string_view> SplitInstructionLines(std::string_view bytes);

// True when the line has the (lower-case) key: its first characters, lower-cased, equal the key.
bool LineHasKey(std::string_view line, std::string_view key);

// Value conversions of the instruction file; both raise TRemoverError (type mismatch, overflow).
// The leading decimal number of a value (0 when it does not start with one), rounded half to even.
int32_t LeadingNumber(std::string_view value);
// "0"/"false" false, "true" or any other number true (any letter case, surrounding blanks ignored).
bool BooleanValue(std::string_view value);

// The default confirmation text used when the file gives none.
std::string DefaultConfirmText();

} // namespace unweave
