/*
 * Carries out single file operations for the removal and builds the RTF report about them.
 * TPathDisplay shortens a path, doubles its backslashes for RTF and evens out its letter case. The
 * functions ending in String each do one operation, return a text describing the outcome and set
 * lngError to 0 or 1; adding that text to the report and counting errors is left to the caller. A
 * report goes through Clear, WriteHeader, the lines added to Report, WriteFooter and Save, in that
 * order.
 */
#include "remover/app/RemovalReport.h"

#include "common/AtomicFile.h"
#include "common/Cp1252.h"
#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "remover/app/Common.h"
#include "remover/app/RemoverUi.h"
#include "remover/app/RichPrompt.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace unweave {

namespace fs = std::filesystem;

// RTF takes a single "\" as the start of a control word, so a literal one must be written twice.
// Apply this once per text: a second pass would turn each pair into four.
std::string DoubleSlash(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    out.push_back(c);
    if (c == '\\') out.push_back('\\');
  }
  return out;
}

namespace {

constexpr std::string_view kPair = "\\\\";

// Only a space starts a new word: "MY-MOD files" becomes "My-mod Files".
std::string ProperCase(std::string_view text) {
  std::string out(text);
  bool wordStart = true;
  for (char& c : out) {
    c = wordStart ? common::ToUpperAscii(c) : common::ToLowerAscii(c);
    wordStart = c == ' ';
  }
  return out;
}

// 0-based position of `part` in `text`, npos when absent; an empty part is never found.
size_t Find(std::string_view text, std::string_view part) {
  return part.empty() ? std::string_view::npos : text.find(part);
}

// The number and the system's message stand together, as in "Error: 2  No such file or directory"
// for ENOENT.
std::string StatusText(int number) {
  return "Error: " + std::to_string(number) + "  " + std::generic_category().message(number);
}

// The system's error number of a failed file operation; EIO when the system gave none.
int ErrorNumberOf(const common::ERunTimeError& failure) { return failure.Reason() ? failure.Reason().value() : EIO; }

// Reads a whole file, giving the system's error number on failure (0 on success).
int ReadFileForCopy(const fs::path& path, std::string& bytes) {
  try {
    bytes = common::ReadWholeFile(path);
    return 0;
  } catch (const common::ERunTimeError& failure) {
    return ErrorNumberOf(failure);
  }
}

// Writes bytes over a file atomically, giving the system's error number on failure (0 on success).
int WriteFileForCopy(const fs::path& path, const std::string& bytes) {
  try {
    common::AtomicFile::WriteWholeFile(path, bytes);
    return 0;
  } catch (const common::ERunTimeError& failure) {
    return ErrorNumberOf(failure);
  }
}

// Reads a written copy back; a file is deleted or replaced on the strength of a copy only once the copy is known
// to hold every byte. Gives the system's error number, EIO when the bytes differ, 0 when they are the same.
int VerifyCopy(const fs::path& copy, const std::string& expected) {
  std::string written;
  const int readError = ReadFileForCopy(copy, written);
  if (readError != 0) return readError;
  return written == expected ? 0 : EIO;
}

// The source is read completely before the destination is touched, so a failed read leaves an
// earlier destination as it was. Unlike MoveFileNoReplace, this writes over an existing
// destination.
int CopyFileBytes(const fs::path& source, const fs::path& destination) {
  std::string bytes;
  const int readError = ReadFileForCopy(source, bytes);
  if (readError != 0) return readError;
  const int writeError = WriteFileForCopy(destination, bytes);
  return writeError != 0 ? writeError : VerifyCopy(destination, bytes);
}

// The link itself is tested, not its target, because a rename would replace even a dangling link.
bool TargetExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Moves a file without ever replacing an existing target; across file systems it is copied and the source
// deleted. Gives the system's error number on failure (0 on success).
int MoveFileNoReplace(const fs::path& from, const fs::path& to) {
  if (from.empty() || to.empty()) return ENOENT;
  // RENAME_NOREPLACE makes the kernel test for the target and rename in one step; an existing
  // target gives EEXIST.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) { // the file system cannot refuse replacement by itself
    // Plain rename replaces an existing file without notice, so the target has to be tested first.
    if (TargetExists(to)) return EEXIST;
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    // The newer error replaces the old one, so that an EXDEV from the plain rename also leads to
    // the copy below.
    error = errno;
  }
  if (error != EXDEV) return error;
  if (TargetExists(to)) return EEXIST;
  const int copyError = CopyFileBytes(from, to);
  if (copyError != 0) return copyError;
  // Reached only after the copy has been read back and compared. If the deletion fails, both files
  // remain and the error is returned.
  return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

} // namespace

// Expects doubled backslashes; a text without a pair comes back unchanged. Each part before a pair
// gets proper case, while the last part, normally the file name, keeps its own: "override\\MY
// FILE.2DA" becomes "Override\\MY FILE.2DA".
std::string ProperCasePath(std::string_view escapedPath) {
  if (escapedPath.find(kPair) == std::string_view::npos) return std::string(escapedPath);
  std::string out;
  size_t start = 0;
  for (size_t at = escapedPath.find(kPair); at != std::string_view::npos; at = escapedPath.find(kPair, start)) {
    out += ProperCase(escapedPath.substr(start, at - start));
    out += kPair;
    start = at + kPair.size();
  }
  out += escapedPath.substr(start);
  return out;
}

// One trailing "\" is dropped first, or the result would be empty: "C:\Games\Velmor\" gives
// "Velmor".
std::string LastFolder(std::string_view sFolder) {
  if (!sFolder.empty() && sFolder.back() == '\\') sFolder.remove_suffix(1);
  const size_t cut = sFolder.rfind('\\');
  return std::string(cut == std::string_view::npos ? sFolder : sFolder.substr(cut + 1));
}

std::string TPathDisplay::PathRelative(std::string_view sFile, std::string_view sRelative) const {
  // Only the search uses the lowered copy. Lowering ASCII letters keeps the length, so a position
  // found in it also fits sFile.
  const std::string lower = common::ToLowerAscii(sFile);
  size_t pos = std::string::npos;
  if (!sRelative.empty()) {
    pos = Find(lower, common::ToLowerAscii(sRelative));
  } else {
    // The first mark in this order that occurs anywhere wins, even if a later one stands further
    // left. "uninstall backup" must precede "backup", which would match inside it and cut off
    // "uninstall ".
    for (const std::string& mark : {std::string("override"), std::string("uninstall backup"), std::string("backup"),
                                    common::ToLowerAscii(LastFolder(programFolder_))}) {
      pos = Find(lower, mark);
      if (pos != std::string::npos) break;
    }
  }
  if (pos != std::string::npos) return ProperCasePath(sFile.substr(pos));
  // Reached when no mark, or not the given sRelative, occurs. The path is cut at the game folder's
  // name and then after the next "\": with the game in "C:\Velmor", "C:\Velmor\modules\x.mod"
  // becomes "modules\x.mod".
  pos = Find(lower, common::ToLowerAscii(LastFolder(gamePath_)));
  if (pos == std::string::npos) return ProperCasePath(sFile);
  const std::string s = ProperCasePath(sFile.substr(pos));
  const size_t slash = s.find('\\');
  return slash == std::string::npos ? s : ProperCasePath(std::string_view(s).substr(slash + 1));
}

std::string TPathDisplay::DisplayName(std::string_view path) const {
  // The order matters: PathRelative looks for single backslashes, ProperCasePath for pairs, so the
  // doubling stands between them. "C:\Velmor\override\A.2da" becomes "Override\\A.2da".
  return ProperCasePath(DoubleSlash(PathRelative(path, "")));
}

std::string TPathDisplay::HostDisplayName(const fs::path& hostPath) const {
  return DisplayName(HostDisplayForm(hostPath));
}

// sDisplayName goes into RTF as it is, so its backslashes must already be doubled. sFile is the
// real path and is used only for the deletion.
std::string KillFileString(const fs::path& sFile, std::string_view sDisplayName, int32_t& lngError) {
  common::ClearReadOnly(sFile);
  if (!sFile.empty() && ::unlink(sFile.c_str()) == 0) {
    lngError = 0;
    return "\\cf3 Delete Successful - \\cf1 " + ProperCasePath(sDisplayName);
  }
  // errno is saved before any text is built, since later library calls may change it.
  const int error = sFile.empty() ? ENOENT : errno;
  lngError = 1;
  return "\\cf10 Delete Failure - \\cf1 " + ProperCasePath(sDisplayName) + "\\cf7  - " + StatusText(error);
}

std::string RenameFileString(const fs::path& sFile, const fs::path& sRename, int32_t& lngError) {
  common::ClearReadOnly(sFile);
  // An existing sRename is never replaced; the call then reports EEXIST and sFile stays in place.
  const int error = MoveFileNoReplace(sFile, sRename);
  lngError = error == 0 ? 0 : 1;
  return error == 0 ? "Rename Successful" : StatusText(error);
}

std::string FileCopyString(const fs::path& sFile, const fs::path& sCopy, int32_t& lngError) {
  // An existing sCopy is overwritten, and success means that the copy was read back and matched.
  const int error = sFile.empty() || sCopy.empty() ? ENOENT : CopyFileBytes(sFile, sCopy);
  lngError = error == 0 ? 0 : 1;
  return error == 0 ? "FileCopy Successful" : StatusText(error);
}

std::string CreateFolderString(const fs::path& sFolder, int32_t& lngError) {
  std::error_code ec;
  if (!sFolder.empty()) fs::create_directories(sFolder, ec);
  // The outcome is judged by whether the folder exists afterwards, so one that was already there
  // counts as created. Otherwise the system's error is used if there is one, then ENOENT for an
  // empty path, then ENOTDIR.
  const int error = IsFolder(sFolder) ? 0 : (ec ? ec.value() : (sFolder.empty() ? ENOENT : ENOTDIR));
  lngError = error == 0 ? 0 : 1;
  return error == 0 ? "Folder Created" : StatusText(error);
}

// Covers result codes of ShellExecute up to 32; a number without a text of its own, such as 1,
// gives an empty string.
std::string ShellErrorText(int32_t code) {
  switch (code) {
    case 0:
      return "The operating system is out of memory or resources.";
    case 2:
      return "The specified file was not found.";
    case 3:
      return "The specified path was not found.";
    case 5:
      return "The operating system denied access to the specified file. ";
    case 6:
      return "Seperate data segments are required For Each task.";
    case 8:
      return "There was not enough memory to complete the operation.";
    case 10:
      return "Incorrect Windows version.";
    case 11:
      return "Invalid program file.";
    case 12:
      return "Program file requires a different operating system.";
    case 13:
      return "Program requires MS-DOS 4.0.";
    case 14:
      return "Unknown program file type.";
    case 15:
      return "Windows program does Not support protected memory mode.";
    case 16:
      return "Invalid use of data segments when loading a second instance of a program.";
    case 19:
      return "Attempt To run a compressed program file.";
    case 20:
      return "Invalid dynamic link library.";
    case 21:
      return "Program requires Windows 32-bit extensions.";
    case 26:
      return "A sharing violation occurred.";
    case 27:
      return "The filename association is incomplete or invalid.";
    case 28:
      return "The DDE transaction could not be completed because the request timed out.";
    case 29:
      return "The DDE transaction failed.";
    case 30:
      return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31:
      return "There is no application associated with the given filename extension.";
    case 32:
      return "The specified dynamic-link library was not found. ";
    default:
      return {};
  }
}

void OpenDocument(TRemoverUi& ui, const fs::path& path) {
  const int32_t code = ui.ShellExecuteFile(path.string());
  // ShellExecute reports success with a value above 32. A failure code that has no text ends
  // without a message.
  if (code > 32) return;
  const std::string text = ShellErrorText(code);
  if (text.empty()) return;
  ui.StandardMessageBox("Error running " + common::Utf8ToCp1252(path.string()), "ShellExecuteFile\r\n" + text,
                        TMessageIcon::Exclamation);
}

void TRemovalReport::Clear() {
  Report.clear();
  ErrorCount = 0;
  NotFoundCount = 0;
}

namespace {

// The display form of a folder with one trailing "\".
std::string FolderDisplay(const fs::path& folder) {
  return AddBackslash(HostDisplayForm(common::WithoutTrailingSeparator(folder)));
}

} // namespace

// Starts Report afresh, dropping anything in it, but leaves both counters alone; Clear resets
// those.
void TRemovalReport::WriteHeader(int16_t game, const fs::path& gamePath, const fs::path& programFolder) {
  Report = RtfDocumentOpening(24);
  Report += "\\cf6\\b Game is V" + std::to_string(game) + "\\cf1\\b0\\par\r\n";
  // The trailing "\" from FolderDisplay matters here: ProperCasePath leaves the part after the
  // last pair alone, and now that part is empty. "C:\GAMES\VELMOR" thus shows as
  // "C:\\Games\\Velmor\\" in the RTF source.
  Report +=
      "\\cf6\\b Game Directory Is: " + ProperCasePath(DoubleSlash(FolderDisplay(gamePath))) + "\\cf1\\b0\\par\r\n";
  Report += "\\cf6\\b App Directory Is: " + ProperCasePath(DoubleSlash(FolderDisplay(programFolder))) +
            "\\cf1\\b0\\par\r\n\\par\r\n\\par\r\n";
}

void TRemovalReport::WriteFooter() {
  // The explanation is added only if some line of the report contains this exact phrase, so a
  // change to the wording elsewhere must be made here too.
  if (Report.find("Prompt Failure") != std::string::npos) {
    Report +=
        "\\par\r\n\\par\r\n\\cf10\\b\\fs32 FYI:\\fs28  \\b0  \\ul Prompt Failure\\ulnone  "
        "means you were going to be prompted to make a decision "
        "but you weren't for the reason specified.\\cf1\\fs24\\par\r\n";
  }
  Report += "\\par\r\n\\par\r\n\\cf6\\b " + std::to_string(ErrorCount) + " errors.\\b0\\par\r\n";
  Report += "\\cf6\\b " + std::to_string(NotFoundCount) + " files not found.\\b0\\par\r\n";
  // The brace closes the RTF document, so text added after this call would fall outside it.
  Report += "\\par\r\n\\par\r\n\\par\r\n}";
}

fs::path TRemovalReport::PathIn(const fs::path& programFolder) {
  return common::ResolveChild(common::ResolveChild(programFolder, "uninstall"), "removal_results.rtf");
}

fs::path TRemovalReport::Save(const fs::path& programFolder) const {
  const fs::path path = PathIn(programFolder);
  const fs::path folder = path.parent_path();
  // Never written through a link ("uninstall" or the report itself) that leads out of the program folder.
  for (const fs::path& written : {folder, path}) {
    // Both paths are checked before the first change on disk; a failure throws while no folder has
    // been created and no report replaced.
    if (!common::IsBelow(written, programFolder)) {
      throw common::ERunTimeError(common::UnsafePathMessage(written, "program"));
    }
  }
  // The folder must exist before temporaries are cleared from it and the report is written into
  // it.
  if (!IsFolder(folder)) common::CreateFolderPath(folder);
  common::AtomicFile::RemoveStaleTemporaries(folder);
  // A read-only earlier report is replaced by a normal file, not one that inherits the mark.
  common::ClearReadOnly(path);
  common::AtomicFile::WriteWholeFile(path, Report);
  return path;
}

} // namespace unweave
