#pragma once

// The mods the crash tests install: one built large enough to be killed at many moments, and the
// bundled example with a sample game made for it.

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace crashtest {

// The size of the mod: thousands of strings, a hundred 2DA modifiers over tables of hundreds of rows,
// tens of GFF files, scripts and plain files. One install takes several hundred milliseconds in the
// sanitizer build, most of them the sanitizers' start-up and the work between the files; every kill is
// followed by a whole run, so the size sets the test's duration.
struct ModSize {
  int gameStrings = 2000;
  int appendStrings = 400;
  int playerTables = 3;    // 2DA tables the player has in override (backed up); one more comes from the mod
  int tableRows = 300;     // rows of each table
  int addRowsPerTable = 6; // AddRow, ChangeRow and half as many CopyRow modifiers per table
  int playerGffFiles = 8;  // GFF files in override (backed up); as many come from the mod
  int scripts = 6;         // scripts copied from the mod and patched; a third more replace the player's
  int installFiles = 20;   // plain files; a tenth of them replace the player's
  int moduleCreatures = 4; // GFF files inside the player's module archive, patched there
  int moduleFiles = 3;     // files the mod puts into that archive; the first replaces one of the player's
};

// The name of every file of the install list begins with this.
inline constexpr std::string_view kInstallListStem = "plain";

// Writes the mod (program folder "prog" with "kestrundata") and the player's game ("game") below `root`.
void BuildMod(const testsupport::TempFolder& folder, const std::string& root, const ModSize& size);

// The bundled example as a player has it: the mod's folder and a sample game made for it.
void BuildExample(const std::filesystem::path& root);

} // namespace crashtest
