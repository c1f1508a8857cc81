#pragma once

// The system sounds the rich message box plays. The alias table is kept as data so a desktop with named
// sounds can map it; this system plays the desktop's bell for every alias.

#include <cstdint>
#include <functional>
#include <string_view>

namespace unweave {

// The alias of a system sound by number: 0 ".Default", 1 "SystemAsterisk", 2 "SystemExclamation",
// 3 "SystemExit", 4 "SystemHand", 5 "SystemQuestion", 6 "SystemStart"; any other number ".Default".
std::string_view SystemSoundName(int32_t index);

// The sound a message box with the icon plays: 1 "SystemAsterisk", 2 and 4 "SystemHand",
// 3 "SystemExclamation", any other ".Default".
std::string_view SoundAliasForIcon(int16_t iIcon);

// Plays a sound by alias without waiting for it. Uses the installed player (SetSoundPlayer), else the
// desktop's bell.
void PlaySystemSound(std::string_view alias);

// Replaces the player (an empty one restores the desktop's bell) and returns the one it replaces.
using TSoundPlayer = std::function<void(std::string_view alias)>;
TSoundPlayer SetSoundPlayer(TSoundPlayer player);

} // namespace unweave
