#pragma once

// The removal report "uninstall\removal_results.rtf": a rich-text document built in memory during a run, the
// display form of paths it shows and the status texts of the three file operations.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace unweave {

class TRemoverUi;

// Every "\" doubled (rich text needs escaped backslashes).
std::string DoubleSlash(std::string_view text);
// An escaped path with every part but the last in proper case (first letter of each space-separated word
// upper case, the others lower case; ASCII letters only); the last part unchanged. Parts are separated by
// "\\" pairs; a text without such a pair is returned unchanged.
std::string ProperCasePath(std::string_view escapedPath);
// The text after the last "\" once one trailing "\" is dropped (the whole text when there is none).
std::string LastFolder(std::string_view sFolder);

// Display of full paths in the report and prompts. Inputs are in display form (see Common.h: host paths go
// through HostDisplayForm first).
class TPathDisplay {
public:
  TPathDisplay(std::string programFolder, std::string gamePath)
      : programFolder_(std::move(programFolder)), gamePath_(std::move(gamePath)) {}

  // The path from the first of: `sRelative`; else "override", "uninstall backup", "backup", the program
  // folder's name; else from after the game folder's name; else the whole path (proper-cased as escaped).
  std::string PathRelative(std::string_view sFile, std::string_view sRelative) const;
  // ProperCasePath(DoubleSlash(PathRelative(path, ""))).
  std::string DisplayName(std::string_view path) const;
  // DisplayName of a host path (HostDisplayForm first).
  std::string HostDisplayName(const std::filesystem::path& hostPath) const;

private:
  std::string programFolder_;
  std::string gamePath_;
};

// The file operations of a run. Each sets lngError to 0 on success and 1 on failure and never raises; a
// failure text carries "Error: " + the system's error number + "  " + its description.
// Deletes the file (after clearing its read-only mark); a folder is never deleted.
std::string KillFileString(const std::filesystem::path& sFile, std::string_view sDisplayName, int32_t& lngError);
// Moves sFile to sRename; fails when sRename exists (nothing is replaced).
std::string RenameFileString(const std::filesystem::path& sFile, const std::filesystem::path& sRename,
                             int32_t& lngError);
// Copies sFile to sCopy, replacing sCopy atomically, then reads the copy back: it succeeds only when the copy
// holds every byte of sFile.
std::string FileCopyString(const std::filesystem::path& sFile, const std::filesystem::path& sCopy, int32_t& lngError);
// Makes the folder and its missing parents unless it exists; fails when something that is no folder is in the way.
std::string CreateFolderString(const std::filesystem::path& sFolder, int32_t& lngError);

// The text for a shell error code of 32 or less; empty for codes without one.
std::string ShellErrorText(int32_t code);
// Opens a document through the UI; on a code of 32 or less shows "Error running " + path with the code's text.
void OpenDocument(TRemoverUi& ui, const std::filesystem::path& path);

// The report under construction, with its counts.
class TRemovalReport {
public:
  // Empties the report and the counts.
  void Clear();
  void Append(std::string_view text) { Report += text; }
  // Header: document frame, colour table, game number, game and program folders (display forms).
  void WriteHeader(int16_t game, const std::filesystem::path& gamePath, const std::filesystem::path& programFolder);
  // Footer: the "FYI" paragraph when some line has "Prompt Failure", the two counts, three "\par" and "}".
  void WriteFooter();
  // The report's path: "uninstall\removal_results.rtf" in the program folder, each part found ignoring case.
  static std::filesystem::path PathIn(const std::filesystem::path& programFolder);
  // Writes the report as "uninstall\removal_results.rtf" in the program folder (creating "uninstall"),
  // replacing an earlier one even when it is read-only, atomically. Returns the path. Raises the file
  // system's failure, and common::ERunTimeError when "uninstall" or the report is a link that leads out of the program
  // folder.
  std::filesystem::path Save(const std::filesystem::path& programFolder) const;

  std::string Report;
  int32_t ErrorCount = 0;
  int32_t NotFoundCount = 0;
};

} // namespace unweave
