#pragma once

// The game's install path from the registry. On this system the registry is a Wine prefix's "system.reg"
// (HKEY_LOCAL_MACHINE), and the Windows path it holds is mapped to the host through the prefix's "dosdevices".
// Both programs find the game through it: the remover to choose its game folder, the patcher to pre-fill its
// game-folder question.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// Registry keys of the two games (below HKEY_LOCAL_MACHINE), value "Path".
inline constexpr std::string_view kFirstGameKey = "SOFTWARE\\Velmor Studios\\Velmor";
inline constexpr std::string_view kSecondGameKey = "SOFTWARE\\Orrin Interactive\\Velmor2";
inline constexpr std::string_view kPathValueName = "Path";

// The registry key of game 1 or 2 (callers check the number first).
constexpr std::string_view GameRegistryKey(int32_t game) { return game == 1 ? kFirstGameKey : kSecondGameKey; }

// Reads string values of HKEY_LOCAL_MACHINE. A front end or a test may supply its own source.
class TRegistryReader {
public:
  virtual ~TRegistryReader() = default;
  // The host folder a game's "Path" value names: the string value of the key (text up to its first NUL),
  // mapped to the host; empty when the key, the value or the mapping is missing or the value is no string.
  virtual std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName) = 0;
};

// The registry of a Wine prefix. Keys are matched ignoring ASCII case and are also looked up below
// "Software\Wow6432Node"; only plain string values count; "X:\..." is mapped through
// prefix/dosdevices/x: with every part resolved ignoring case.
class TWineRegistry : public TRegistryReader {
public:
  explicit TWineRegistry(std::filesystem::path prefix) : prefix_(std::move(prefix)) {}
  // The prefix from $WINEPREFIX, else ~/.wine (empty when neither can be told).
  static std::filesystem::path DefaultPrefix();

  std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName) override;

  // The raw Windows text of a value in "system.reg", or empty (no mapping).
  std::string ReadWindowsString(std::string_view keyPath, std::string_view valueName) const;
  // The host path a Windows path "X:\..." names inside the prefix, or empty.
  std::filesystem::path MapWindowsPath(std::string_view windowsPath) const;

private:
  std::filesystem::path prefix_;
};

} // namespace common
