/*
 * Looks up a string value in the registry file of a Wine prefix and turns the Windows path it
 * holds into a path on the host. ReadRegistryString joins the two halves: ReadWindowsString scans
 * system.reg line by line, and MapWindowsPath goes from the drive letter through dosdevices. The
 * file is read again for each lookup. A missing file, key or value, or a path without a drive
 * letter, gives an empty result.
 */
#include "common/WineRegistry.h"

#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"

#include <cstdlib>
#include <vector>

namespace common {

namespace fs = std::filesystem;

namespace {

// Three bytes are the most needed, because ReadEscaped passes at most four hex digits, that is
// 0xFFFF. U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an escaped text of "system.reg" starting after its opening quote (or inside "[...]") up to the
// unescaped `terminator`. `text` is left after the terminator. False when the terminator is missing.
bool ReadEscaped(std::string_view& text, char terminator, std::string& out) {
  // `text` moves only on success; on failure it is unchanged, while `out` keeps what was read so
  // far.
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i++];
    if (c == terminator) {
      text.remove_prefix(i);
      return true;
    }
    if (c != '\\' || i >= text.size()) {
      out.push_back(c);
      continue;
    }
    const char e = text[i++];
    if (e == 'x') {
      uint32_t value = 0;
      int digits = 0;
      while (digits < 4 && i < text.size() && HexValue(text[i]) >= 0)
        value = value * 16 + HexValue(text[i++]), ++digits;
      AppendUtf8(out, value);
    } else if (e >= '0' && e <= '7') {
      uint32_t value = static_cast<uint32_t>(e - '0');
      for (int digits = 1; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits) {
        value = value * 8 + static_cast<uint32_t>(text[i++] - '0');
      }
      AppendUtf8(out, value);
    } else if (e == 'n') {
      out.push_back('\n');
    } else if (e == 'r') {
      out.push_back('\r');
    } else if (e == 't') {
      out.push_back('\t');
    } else {
      // Any other escaped character stands for itself, so a doubled backslash gives one, and an
      // escaped terminator does not end the text.
      out.push_back(e);
    }
  }
  return false;
}

// The key name of a section line "[name] timestamp", unescaped; empty when the line is not one.
std::string SectionName(std::string_view line) {
  if (line.empty() || line.front() != '[') return {};
  line.remove_prefix(1);
  std::string name;
  return ReadEscaped(line, ']', name) ? name : std::string();
}

} // namespace

fs::path TWineRegistry::DefaultPrefix() {
  // A variable that is set but empty counts as unset.
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') return prefix;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home) / ".wine";
  return {};
}

std::string TWineRegistry::ReadWindowsString(std::string_view keyPath, std::string_view valueName) const {
  if (prefix_.empty()) return {};
  std::string text;
  try {
    text = ReadWholeFile(prefix_ / "system.reg");
  } catch (const std::exception&) {
    return {}; // no registry: the user is asked for the folder instead
  }
  // The keys to try, in order: the one given, then, for a path under Software, its twin under
  // Wow6432Node, where 64-bit Windows keeps the entries of 32-bit programs. "Software\Foo" gives
  // "software\foo" and "software\wow6432node\foo".
  std::vector<std::string> wanted{ToLowerAscii(keyPath)};
  const std::string software = "software\\";
  if (StartsWith(wanted.front(), software)) {
    wanted.push_back(software + "wow6432node\\" + wanted.front().substr(software.size()));
  }
  // Built piece by piece: the optimiser of GCC 12 warns falsely about the one-expression form.
  std::string wantedValue = "\"";
  wantedValue += ToLowerAscii(valueName);
  wantedValue += '"';

  for (const std::string& key : wanted) {
    bool inKey = false;
    size_t start = 0;
    // A last line without "\n" sets end to the size and start to one past it, which ends the loop.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!line.empty() && line.front() == '[') {
        inKey = ToLowerAscii(SectionName(line)) == key;
        continue;
      }
      // wantedValue includes both quotes, so a search for "Path" does not stop at "PathOld".
      if (!inKey || !StartsWithIgnoreCase(line, wantedValue)) continue;
      std::string_view rest = line.substr(1);
      std::string name;
      if (!ReadEscaped(rest, '"', name) || !EqualsIgnoreCase(name, valueName)) continue;
      // A value of another type, such as a dword, ends the whole search: the second key is not
      // tried.
      if (rest.size() < 2 || rest[0] != '=' || rest[1] != '"') return {}; // not a string value
      rest.remove_prefix(2);
      std::string value;
      if (!ReadEscaped(rest, '"', value)) return {};
      // A stored string can contain an escaped NUL; the text ends at the first one.
      const size_t nul = value.find('\0');
      return nul == std::string::npos ? value : value.substr(0, nul);
    }
  }
  return {};
}

fs::path TWineRegistry::MapWindowsPath(std::string_view windowsPath) const {
  if (windowsPath.size() < 2 || windowsPath[1] != ':') return {};
  const char drive = ToLowerAscii(windowsPath[0]);
  if (drive < 'a' || drive > 'z') return {};
  const std::string_view rest = windowsPath.substr(2);
  // "C:" and "C:\Games" pass. "C:Games", which Windows takes as relative to the drive's current
  // folder, is not mapped.
  if (!rest.empty() && rest.front() != '\\' && rest.front() != '/') return {};
  // A ".." component anywhere leaves the path unmapped instead of being resolved.
  for (const std::string& part : SplitInstructionPath(rest)) {
    if (part == "..") return {};
  }
  // Wine names the drive entries in dosdevices in lower case, such as "c:", hence the folded
  // letter.
  const fs::path root = ResolveChild(prefix_ / "dosdevices", std::string(1, drive) + ":");
  return ResolveBelow(root, rest);
}

std::string TWineRegistry::ReadRegistryString(std::string_view keyPath, std::string_view valueName) {
  const std::string windowsPath = ReadWindowsString(keyPath, valueName);
  if (windowsPath.empty()) return {};
  return MapWindowsPath(windowsPath).string();
}

} // namespace common
