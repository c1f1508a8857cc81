/*
 * Reads the install options a data folder offers, checks the file names they give, and finds or
 * prints them. The value of a list entry is both the option's id and the name of the section that
 * holds its details. An option with a bad file name becomes a line in Problems without stopping
 * the rest, so look-up and printing see accepted options only.
 */
#include "patcher/app/InstallOption.h"

#include "common/HostPath.h"
#include "common/IniFile.h"
#include "common/Text.h"

#include <optional>
#include <set>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kListSection = "Namespaces";

// True for "Namespace" + digits, in any letter case.
bool IsOptionKey(std::string_view key) {
  constexpr std::string_view prefix = "Namespace";
  // "namespace12" passes; a bare "Namespace" fails the size test and "Namespace1a" the digit test.
  return key.size() > prefix.size() && common::StartsWithIgnoreCase(key, prefix) &&
         common::IsDigits(key.substr(prefix.size()));
}

// Why `name`, given under `key`, cannot be one of the data folder's files; empty when it can.
std::string FileNameProblem(const fs::path& dataFolder, const std::string& key, const std::string& name) {
  // The text continues a sentence the caller begins and ends: Install option "a" gives no IniName,
  // left out.
  if (name.empty()) return "gives no " + key;
  if (!common::IsPlainFileName(name) || !common::ResolveInside(dataFolder, name)) {
    return "names " + key + " \"" + name + "\", which is no file name inside the data folder";
  }
  return {};
}

} // namespace

TInstallOptionList ReadInstallOptions(const fs::path& dataFolder) {
  TInstallOptionList list;
  const std::optional<fs::path> file = common::ResolveInside(dataFolder, kInstallOptionsFileName);
  if (!file) return list;
  const common::IniFile ini = common::IniFile::Load(*file);
  std::set<std::string> seen;
  for (const common::IniFile::KeyValue& entry : ini.Entries(kListSection)) {
    if (!IsOptionKey(entry.key) || entry.value.empty()) continue;
    // Of "Main" and "main" the first wins. The id is recorded before its file names are checked,
    // so a later duplicate is dropped even when the first is left out.
    if (!seen.insert(common::ToLowerAscii(entry.value)).second) continue;
    TInstallOption option{.Id = entry.value,
                          .Name = ini.ReadString(entry.value, "Name", entry.value),
                          .Description = ini.ReadString(entry.value, "Description"),
                          .InstructionFileName = ini.ReadString(entry.value, "IniName"),
                          .DescriptionFileName = ini.ReadString(entry.value, "InfoName")};
    // The id is already the default above; this covers a name that still comes back empty.
    if (option.Name.empty()) option.Name = option.Id;
    std::string problem = FileNameProblem(dataFolder, "IniName", option.InstructionFileName);
    // Checked only when the first name is fine, so an option adds at most one problem line.
    if (problem.empty()) problem = FileNameProblem(dataFolder, "InfoName", option.DescriptionFileName);
    if (!problem.empty()) {
      list.Problems.push_back("Install option \"" + option.Id + "\" " + problem + ", left out.");
      continue;
    }
    list.Options.push_back(std::move(option));
  }
  return list;
}

// The result points into `list`, so it is valid only while that list lives and its Options are not
// changed.
const TInstallOption* FindInstallOption(const TInstallOptionList& list, std::string_view id) {
  for (const TInstallOption& option : list.Options) {
    if (common::EqualsIgnoreCase(option.Id, id)) return &option;
  }
  return nullptr;
}

std::string InstallOptionLines(const TInstallOptionList& list) {
  std::string lines;
  for (const TInstallOption& option : list.Options) {
    lines += "  " + option.Id + "  " + option.Name;
    if (!option.Description.empty()) lines += ": " + option.Description;
    lines += '\n';
  }
  return lines;
}

} // namespace kestrun
