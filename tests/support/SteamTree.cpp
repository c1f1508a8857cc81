/*
 * Writes a small Steam folder tree. The two text functions only build strings, while
 * WriteSteamFolder and InstallSteamApp create the folders and save those texts in them.
 * InstallSteamApp does not touch the library list, so a library other than the Steam folder itself
 * is listed only if it is also given to WriteSteamFolder.
 */
#include "tests/support/SteamTree.h"

#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"

namespace testsupport {

namespace fs = std::filesystem;

std::string LibraryFoldersVdf(const std::vector<fs::path>& libraries) {
  std::string text = "\"libraryfolders\"\n{\n";
  for (size_t i = 0; i < libraries.size(); ++i) {
    text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[i].string() +
            "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"0\"\n\t\t}\n\t}\n";
  }
  return text + "}\n";
}

std::string AppManifest(uint32_t app, const std::string& installDir) {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(app) + "\"\n\t\"name\"\t\t\"A game\"\n" +
         "\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" + installDir + "\"\n}\n";
}

void WriteSteamFolder(const fs::path& steam, const std::vector<fs::path>& otherLibraries) {
  // The Steam folder goes first, so it gets key "0" and the other libraries count up from "1".
  std::vector<fs::path> libraries{steam};
  libraries.insert(libraries.end(), otherLibraries.begin(), otherLibraries.end());
  fs::create_directories(steam / "steamapps");
  WriteFileBytes(steam / "steamapps" / "libraryfolders.vdf", LibraryFoldersVdf(libraries));
}

fs::path InstallSteamApp(const fs::path& library, uint32_t app, const std::string& installDir) {
  fs::create_directories(library / "steamapps");
  WriteFileBytes(library / "steamapps" / ("appmanifest_" + std::to_string(app) + ".acf"), AppManifest(app, installDir));
  const fs::path game = library / "steamapps" / "common" / installDir;
  fs::create_directories(game);
  WriteFileBytes(game / "dialog.tlk", TlkBuilder().Add("Hello").Build());
  return game;
}

} // namespace testsupport
