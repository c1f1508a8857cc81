/*
 * Moves path text between its three forms and answers simple questions about the disk. The text
 * helpers work on bytes alone; an instruction path reaches the disk only after
 * ResolveInstructionPath has turned it into UTF-8 and resolved it below a base folder.
 * List2daFiles filters what ListFolder has already sorted, so both share one order. No state is
 * kept between calls.
 */
#include "remover/app/Common.h"

#include "common/Cp1252.h"
#include "common/FileHelpers.h"
#include "common/HelpAndVersion.h"
#include "common/HostPath.h"
#include "common/Text.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace unweave {

namespace fs = std::filesystem;

std::string VersionText() { return common::ProgramVersion(); }

// An empty text becomes a lone "\", and one that ends in "/" still gets a "\" after it.
std::string AddBackslash(std::string text) {
  if (text.empty() || text.back() != '\\') text.push_back('\\');
  return text;
}

namespace {

size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

} // namespace

// The separator stays with the folder, so FolderPart followed by FileNamePart restores the path:
// "a\b.2da" splits into "a\" and "b.2da". Without a separator the folder is empty.
std::string FolderPart(std::string_view path) {
  const size_t cut = LastSeparator(path);
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string FileNamePart(std::string_view path) {
  const size_t cut = LastSeparator(path);
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string HostDisplayForm(const fs::path& hostPath) {
  std::string text = common::Utf8ToCp1252(hostPath.string());
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string InstructionDisplayForm(std::string_view instructionPath) {
  std::string text(instructionPath);
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

fs::path ResolveInstructionPath(const fs::path& base, std::string_view instructionPath) {
  return common::ResolveBelow(base, common::Cp1252ToUtf8(instructionPath));
}

bool IsFolder(const fs::path& path) { return common::FolderExists(path); }

bool FileExists(const fs::path& path) {
  if (!common::FileExists(path)) return false;
  // A file that exists but cannot be opened counts as absent.
  std::ifstream probe(path, std::ios::binary);
  return static_cast<bool>(probe);
}

fs::path ShortPathName(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) return {};
  return path;
}

std::vector<fs::directory_entry> ListFolder(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  // An error ends the loop without an exception; the entries read so far are kept.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    const std::string nameA = a.path().filename().string();
    const std::string nameB = b.path().filename().string();
    const std::string foldedA = common::ToLowerAscii(nameA);
    const std::string foldedB = common::ToLowerAscii(nameB);
    // The second comparison settles names that differ only in case, such as "A.2da" before
    // "a.2da"; otherwise their order would depend on the file system.
    return foldedA != foldedB ? foldedA < foldedB : nameA < nameB;
  });
  return entries;
}

std::vector<fs::path> List2daFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : ListFolder(folder)) {
    std::error_code ec;
    const std::string name = entry.path().filename().string();
    if (common::EndsWithIgnoreCase(name, ".2da") && entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  return files;
}

} // namespace unweave
