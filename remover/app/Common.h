#pragma once

// Path and file helpers of the remover. Three forms of a path meet here:
// - host paths (std::filesystem, UTF-8 names), used for every file operation;
// - instruction-file paths: Windows-1252 text relative to the game folder, parts separated by "\" or "/";
// - display form: the text the report and the prompts show, Windows-1252 with "\" separators, so a report
//   reads the same whatever system wrote it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace unweave {

// The program's version, major.minor.revision.
std::string VersionText();

// The text with one "\" appended unless it already ends with one (display form).
std::string AddBackslash(std::string text);
// Display-form parts: the folder with its trailing "\", the name after the last "\" (or "/").
std::string FolderPart(std::string_view path);
std::string FileNamePart(std::string_view path);

// The display form of a host path: "/" turned into "\", names converted to Windows-1252.
std::string HostDisplayForm(const std::filesystem::path& hostPath);
// The display form of an instruction-file path as written: "/" turned into "\".
std::string InstructionDisplayForm(std::string_view instructionPath);

// The host path an instruction-file path names below `base`, each part resolved ignoring letter case.
std::filesystem::path ResolveInstructionPath(const std::filesystem::path& base, std::string_view instructionPath);

// True when the path names an existing folder (an empty path is none).
bool IsFolder(const std::filesystem::path& path);
// True when the path names an existing regular file that can be opened for reading.
bool FileExists(const std::filesystem::path& path);
// The path itself when something exists there (file, folder or link), else empty. Short 8.3 names do not
// exist here; the full path serves the same existence test and deletion.
std::filesystem::path ShortPathName(const std::filesystem::path& path);

// The regular files of `folder` whose names end in ".2da" (any case), in listing order.
std::vector<std::filesystem::path> List2daFiles(const std::filesystem::path& folder);

// The entries of a folder in listing order: names compared ignoring ASCII case, then byte by byte. The
// remover's data comes from a system that lists names in that order; a fixed order also keeps scripted
// answers valid from one machine to the next.
std::vector<std::filesystem::directory_entry> ListFolder(const std::filesystem::path& folder);

} // namespace unweave
