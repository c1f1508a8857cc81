// Writes a small sample game folder for Velmor and the binary files of the example mod
// "The Pale Tide Blade" (its talk-table strings, item, placeable, script and pictures), so the example can be
// installed and removed on any machine without a real game.
//
//   kestrun-make-sample --game GAME_FOLDER [--mod MOD_FOLDER]

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/SsfBuilder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::GffBuilder;
using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;

// The sound-set slot "Selected 1".
constexpr size_t kSelected1 = 6;

void Write(const fs::path& file, const std::string& bytes) {
  common::CreateFolderPath(file.parent_path());
  common::AtomicFile::WriteWholeFile(file, bytes);
}

// A 2 x 2 uncompressed true-colour picture of one colour.
std::string Picture(uint8_t red, uint8_t green, uint8_t blue) {
  std::string tga(18, '\0');
  tga[2] = 2;  // uncompressed true colour
  tga[12] = 2; // width
  tga[14] = 2; // height
  tga[16] = 24;
  for (int pixel = 0; pixel < 4; ++pixel) {
    tga.push_back(static_cast<char>(blue));
    tga.push_back(static_cast<char>(green));
    tga.push_back(static_cast<char>(red));
  }
  return tga;
}

// The harbor's module archive: its keeper (a creature carrying a dagger) with his sound set, which greets
// when he is selected (StrRef 9), and the area's layout.
std::string HarborModule() {
  GffBuilder keeper("UTC ");
  keeper.Root()
      .ExoString("Tag", "tide_keeper")
      .LocString("FirstName", 0xFFFFFFFFu, {testsupport::GffSub{0, "Harbor Keeper"}})
      .ResRef("Conversation", "keeper_hello");
  keeper.Root().List("ItemList").Add().ResRef("InventoryRes", "w_dagger").Word("Repos_PosX", 0);
  return testsupport::ErfBuilder()
      .Add("tide_keeper", 2027, keeper.Bytes())
      .Add("tide_keeper", 2060, testsupport::SsfBuilder().Set(kSelected1, 9).Build())
      .Add("harbor", 3000, "beginlayout\ndonelayout\n")
      .Build();
}

// A placeable the mod puts into the harbor's module archive.
std::string Shrine() {
  GffBuilder shrine("UTP ");
  shrine.Root()
      .ExoString("Tag", "tide_shrine")
      .LocString("LocName", 0xFFFFFFFFu, {testsupport::GffSub{0, "Shrine of the Tide"}})
      .Word("Appearance", 12);
  return shrine.Bytes();
}

void WriteGame(const fs::path& game) {
  TlkBuilder dialog;
  for (const char* text :
       {"", "Sword", "Axe", "Dagger", "Mace", "Bow", "Athletics", "Lore", "Stealth", "Welcome, traveller."}) {
    dialog.Add(text);
  }
  Write(game / "dialog.tlk", dialog.Build());

  Write(game / "override" / "weapons.2da", TwoDABuilder()
                                               .Columns({"label", "name", "damage", "cost", "model"})
                                               .Row("0", {"Sword", "1", "6", "100", "w_sword"})
                                               .Row("1", {"Axe", "2", "8", "120", "w_axe"})
                                               .Row("2", {"Dagger", "3", "4", "40", "w_dagger"})
                                               .Row("3", {"Mace", "4", "7", "90", "w_mace"})
                                               .Row("4", {"Bow", "5", "6", "150", "w_bow"})
                                               .Build());
  Write(game / "override" / "skills.2da", TwoDABuilder()
                                              .Columns({"label", "name", "keyability"})
                                              .Row("0", {"Athletics", "6", "STR"})
                                              .Row("1", {"Lore", "7", "INT"})
                                              .Row("2", {"Stealth", "8", "DEX"})
                                              .Build());
  Write(game / "override" / "townsfolk.tga", Picture(128, 128, 128));
  Write(game / "modules" / "harbor.mod", HarborModule());
}

std::string Item() {
  GffBuilder item("UTI ");
  item.Root()
      .ResRef("TemplateResRef", "pale_tide_blade")
      .Int("BaseItem", 0)
      .LocString("LocalizedName", 0xFFFFFFFFu, {testsupport::GffSub{0, "Pale Tide Blade"}})
      .Dword("Cost", 0);
  item.Root().List("PropertiesList").Add().Word("PropertyName", 5).Word("CostValue", 0);
  return item.Bytes();
}

// A compiled script whose string number (bytes 13 to 16, big-endian) is filled in at install.
std::string Script() {
  std::string ncs = "NCS V1.0";
  ncs += '\x42';
  ncs += std::string("\x00\x00\x00\x20", 4); // the script's size
  ncs += std::string("\xFF\xFF\xFF\xFF", 4); // the string number
  ncs += std::string("\x04\x03\x00\x00\x00\x01\x05\x00\x00\x3F\x01\x20\x00\x00\x00\x00\x00\x00\x00", 19);
  return ncs;
}

void WriteMod(const fs::path& mod) {
  const fs::path data = mod / "kestrundata";
  Write(data / "append.tlk", TlkBuilder()
                                 .Add("Sword")
                                 .Add("Pale Tide Blade")
                                 .Add("The tide remembers those who serve it. Take this blade.")
                                 .Build());
  Write(data / "pale_tide_fixes.tlk",
        TlkBuilder().Add("Welcome, traveller. Mind the tide, it turns without warning.").Build());
  Write(data / "pale_tide_blade.uti", Item());
  Write(data / "pale_tide_reward.ncs", Script());
  Write(data / "pale_tide_icon.tga", Picture(40, 90, 200));
  Write(data / "townsfolk.tga", Picture(200, 220, 240));
  Write(data / "tide_shrine.utp", Shrine());
}

int Usage() {
  std::cerr << "usage: kestrun-make-sample --game GAME_FOLDER [--mod MOD_FOLDER]\n";
  return 64;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  fs::path game;
  fs::path mod;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--game" && i + 1 < args.size()) {
      game = args[++i];
    } else if (args[i] == "--mod" && i + 1 < args.size()) {
      mod = args[++i];
    } else {
      return Usage();
    }
  }
  if (game.empty()) return Usage();
  try {
    WriteGame(game);
    if (!mod.empty()) WriteMod(mod);
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << '\n';
    return 3;
  }
  std::cout << "Sample game: " << game.string() << '\n';
  if (!mod.empty()) std::cout << "Example mod files: " << (mod / "kestrundata").string() << '\n';
  return 0;
}
