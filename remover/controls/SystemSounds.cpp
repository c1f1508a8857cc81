/*
 * Chooses a sound alias for a message-box icon and plays it through one replaceable player shared
 * by the whole process. With no player installed the alias is dropped and the desktop beeps.
 */
#include "remover/controls/SystemSounds.h"

#include <QApplication>

#include <array>
#include <utility>

namespace unweave {

namespace {

constexpr std::array<std::string_view, 7> kSystemSoundNames = {
    ".Default", "SystemAsterisk", "SystemExclamation", "SystemExit", "SystemHand", "SystemQuestion", "SystemStart"};

// Indices into kSystemSoundNames; reordering the table means changing these too.
enum TSound : int32_t { sndDefault = 0, sndAsterisk = 1, sndExclamation = 2, sndHand = 4 };

// Created empty on first use, and returned by reference so that SetSoundPlayer can exchange it in
// place.
TSoundPlayer& InstalledPlayer() {
  static TSoundPlayer player;
  return player;
}

} // namespace

std::string_view SystemSoundName(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(kSystemSoundNames.size())) return kSystemSoundNames[sndDefault];
  return kSystemSoundNames[static_cast<size_t>(index)];
}

std::string_view SoundAliasForIcon(int16_t iIcon) {
  switch (iIcon) {
    case 1:
      return SystemSoundName(sndAsterisk);
    case 2:
    case 4:
      return SystemSoundName(sndHand);
    case 3:
      return SystemSoundName(sndExclamation);
    default:
      return SystemSoundName(sndDefault);
  }
}

void PlaySystemSound(std::string_view alias) {
  if (const TSoundPlayer& player = InstalledPlayer()) {
    player(alias);
    return;
  }
  QApplication::beep();
}

TSoundPlayer SetSoundPlayer(TSoundPlayer player) { return std::exchange(InstalledPlayer(), std::move(player)); }

} // namespace unweave
