#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fake Steam client for the game lookup's tests, written the way the client writes its files.

// The text of "steamapps/libraryfolders.vdf" listing `libraries` in order, each with its "path".
std::string LibraryFoldersVdf(const std::vector<std::filesystem::path>& libraries);

// The text of "steamapps/appmanifest_<app>.acf" naming `installDir` as the game's folder.
std::string AppManifest(uint32_t app, const std::string& installDir);

// Makes `steam` a Steam folder whose list names itself and then `otherLibraries`.
void WriteSteamFolder(const std::filesystem::path& steam, const std::vector<std::filesystem::path>& otherLibraries);

// Installs app `app` into `library`: its manifest and "steamapps/common/<installDir>" holding a talk table.
// Returns the game folder.
std::filesystem::path InstallSteamApp(const std::filesystem::path& library, uint32_t app,
                                      const std::string& installDir);

} // namespace testsupport
