#pragma once

// Finding an installed game without asking the player: in the libraries of the Steam client, and in the
// registry of a Wine prefix (WineRegistry.h). What is found only pre-fills or replaces the folder question;
// each program keeps its own checks of the folder.

#include "common/WineRegistry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace common {

// Steam's app numbers of the two games: their manifests are "appmanifest_<number>.acf".
inline constexpr uint32_t kFirstGameSteamApp = 32370;
inline constexpr uint32_t kSecondGameSteamApp = 208580;

// A game folder that was found, and where, in words ("the Steam library /x", "the registry of the Wine prefix
// /y") for the line that tells the player.
struct TFoundGameFolder {
  std::filesystem::path Folder;
  std::string Where;
};

// Receives one line for each thing a lookup passed over (a malformed file, a listed folder that is missing):
// the patcher logs it as a debug line.
using TLookupNote = std::function<void(const std::string& line)>;

// The Steam client's libraries. Each Steam folder (the client's own, holding "steamapps") is a library, and so
// is every folder its "steamapps/libraryfolders.vdf" lists; the games of a library lie in its
// "steamapps/common", each named by the "installdir" of its "steamapps/appmanifest_<app>.acf". Files larger
// than kMaxSteamFileSize, malformed files, listed folders that are missing and manifests naming no folder
// inside the library are passed over with a note; nothing raises.
class TSteamLibraries {
public:
  static constexpr std::uintmax_t kMaxSteamFileSize = 16u * 1024u * 1024u;

  explicit TSteamLibraries(std::vector<std::filesystem::path> steamFolders) : steamFolders_(std::move(steamFolders)) {}
  // The Steam folders of the user whose home is `home`: "~/.steam/steam", "~/.local/share/Steam" and the
  // Flatpak client's; none for an empty home.
  static std::vector<std::filesystem::path> DefaultFolders(const std::filesystem::path& home);

  const std::vector<std::filesystem::path>& SteamFolders() const noexcept { return steamFolders_; }
  // Every library folder, each once: for each Steam folder, what its list names in order, then the Steam
  // folder itself.
  std::vector<std::filesystem::path> Libraries(const TLookupNote& note) const;
  // The existing folder of game 1 or 2 in the first library whose manifest names one; nothing for another
  // game number or when no library has it.
  std::optional<TFoundGameFolder> FindGame(int32_t game, const TLookupNote& note) const;

private:
  std::vector<std::filesystem::path> steamFolders_;
};

// A folder where a launcher keeps Wine prefixes: each folder at most `Depth` levels below it that holds a
// "system.reg" is a prefix (nothing below a prefix is looked at). `Kind` names them in the line that tells
// where the game was found ("the registry of the Heroic prefix /x").
struct TPrefixFolder {
  std::filesystem::path Folder;
  int32_t Depth = 1;
  std::string Kind;
};

// Where a lookup looks: the Steam folders (their libraries and the libraries' Proton prefixes), the Wine prefix
// of $WINEPREFIX or ~/.wine, and the launchers' prefix folders.
struct TGameLookupPlaces {
  std::vector<std::filesystem::path> SteamFolders;
  std::filesystem::path WinePrefix;
  std::vector<TPrefixFolder> PrefixFolders;
  // The file that remembers the game folder chosen last for each game (TRememberedGameFolders); empty:
  // nothing is remembered. Only a front end's own run sets it, so that no other run changes the user's file.
  std::filesystem::path RememberedFile;
  // This user's places: TSteamLibraries::DefaultFolders of $HOME, TWineRegistry::DefaultPrefix and
  // LauncherPrefixFolders of $HOME.
  static TGameLookupPlaces OfThisUser();
};

// The folders where the common launchers keep the prefixes of the games they install (Heroic, Lutris,
// Bottles, native and Flatpak) below the home `home`; none for an empty home.
std::vector<TPrefixFolder> LauncherPrefixFolders(const std::filesystem::path& home);

// The Wine prefixes of `place`, in name order. Folders that cannot be listed are passed over with a note; at
// most kMaxPrefixFolderEntries entries are looked at in one place.
inline constexpr size_t kMaxPrefixFolderEntries = 4096;
std::vector<std::filesystem::path> WinePrefixesIn(const TPrefixFolder& place, const TLookupNote& note);

// A prefix's "system.reg" larger than this is passed over with a note.
inline constexpr std::uintmax_t kMaxRegistryFileSize = 64u * 1024u * 1024u;

// The folder of game 1 or 2 as the registry `registry` names it, when it is an existing folder; `where` says
// which registry it is.
std::optional<TFoundGameFolder> FindRegistryGame(int32_t game, TRegistryReader& registry, const std::string& where);

// The folder of game 1 or 2: the Steam libraries first, then the registry of the Wine prefix, then those of the
// Steam libraries' Proton prefixes, then those of the launchers' prefixes.
std::optional<TFoundGameFolder> LookUpGameFolder(int32_t game, const TGameLookupPlaces& places,
                                                 const TLookupNote& note);

} // namespace common
