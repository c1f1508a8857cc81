#include "common/GameLookup.h"

#include "common/ByteCursor.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

namespace common {

namespace fs = std::filesystem;

namespace {

// Steam's configuration files are nested blocks of quoted keys and values:
//   "libraryfolders" { "0" { "path" "/home/me/.local/share/Steam" "apps" { ... } } }
// A node is a key with either a text value or a block of nodes.
struct TKeyValue {
  std::string Key;
  std::string Value;
  std::vector<TKeyValue> Children;
  bool Block = false;

  // The first child of that key (any letter case), or null.
  const TKeyValue* Child(std::string_view key) const {
    for (const TKeyValue& child : Children) {
      if (EqualsIgnoreCase(child.Key, key)) return &child;
    }
    return nullptr;
  }
};

// Blocks nest no deeper than this: real files use four levels.
constexpr size_t kMaxDepth = 32;

enum class TTokenKind { Text, Open, Close, End };

struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string Text;
};

// Splits the text into quoted or bare words and braces; "//" comments and "[$CONDITION]" marks are skipped.
// Raises std::runtime_error for a quoted word that does not end.
class TKeyValueTokens {
public:
  explicit TKeyValueTokens(std::string_view text) : cursor_(text) {}

  TToken Next() {
    while (true) {
      SkipBlanksAndComments();
      if (!cursor_.CanRead(1)) return {};
      const char c = Peek();
      if (c == '{' || c == '}') {
        cursor_.Skip(1);
        return {c == '{' ? TTokenKind::Open : TTokenKind::Close, {}};
      }
      if (c == '"') return {TTokenKind::Text, Quoted()};
      std::string word = Bare();
      // A platform condition such as "[$LINUX]", which is not a key or value.
      if (!word.starts_with("[")) return {TTokenKind::Text, std::move(word)};
    }
  }

private:
  char Peek() const { return static_cast<char>(cursor_.Data()[cursor_.Position()]); }

  void SkipBlanksAndComments() {
    while (cursor_.CanRead(1)) {
      const char c = Peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        cursor_.Skip(1);
      } else if (c == '/' && cursor_.PeekUpTo(cursor_.Position(), 2) == "//") {
        while (cursor_.CanRead(1) && Peek() != '\n') cursor_.Skip(1);
      } else {
        return;
      }
    }
  }

  std::string Quoted() {
    cursor_.Skip(1);
    std::string text;
    while (true) {
      if (!cursor_.CanRead(1)) throw std::runtime_error("a quoted text does not end");
      const char c = static_cast<char>(cursor_.U8());
      if (c == '"') return text;
      if (c == '\\' && cursor_.CanRead(1)) {
        const char e = static_cast<char>(cursor_.U8());
        text.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
      } else {
        text.push_back(c);
      }
    }
  }

  std::string Bare() {
    std::string text;
    while (cursor_.CanRead(1)) {
      const char c = Peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == '"') break;
      text.push_back(c);
      cursor_.Skip(1);
    }
    return text;
  }

  ByteCursor cursor_;
};

// The nodes of a whole file, as the children of one root block. Raises std::runtime_error, saying what is
// wrong, for a file that is not well formed.
TKeyValue ParseKeyValues(std::string_view text) {
  TKeyValue root{.Key = {}, .Value = {}, .Children = {}, .Block = true};
  // The open blocks, innermost last. A block's own place stays valid while it is open: only the innermost
  // block gains children.
  std::vector<TKeyValue*> open{&root};
  std::optional<std::string> key;
  TKeyValueTokens tokens(text);
  for (TToken token = tokens.Next(); token.Kind != TTokenKind::End; token = tokens.Next()) {
    if (token.Kind == TTokenKind::Text) {
      if (!key) {
        key = std::move(token.Text);
        continue;
      }
      open.back()->Children.push_back({.Key = std::move(*key), .Value = std::move(token.Text), .Children = {}});
      key.reset();
    } else if (token.Kind == TTokenKind::Open) {
      if (!key) throw std::runtime_error("a block has no name");
      if (open.size() > kMaxDepth) throw std::runtime_error("blocks nest too deep");
      open.back()->Children.push_back({.Key = std::move(*key), .Value = {}, .Children = {}, .Block = true});
      open.push_back(&open.back()->Children.back());
      key.reset();
    } else {
      if (key) throw std::runtime_error("a key has no value");
      if (open.size() == 1) throw std::runtime_error("a block ends where none is open");
      open.pop_back();
    }
  }
  if (key || open.size() != 1) throw std::runtime_error("the file ends inside a block");
  return root;
}

// The parsed file, or nothing after a note saying why it is passed over.
std::optional<TKeyValue> ReadSteamFile(const fs::path& path, const TLookupNote& note) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > TSteamLibraries::kMaxSteamFileSize) {
    note("Steam file " + path.string() + " is too large or cannot be read, ignored");
    return std::nullopt;
  }
  try {
    return ParseKeyValues(ReadWholeFile(path));
  } catch (const std::exception& failure) {
    note("Steam file " + path.string() + " is malformed (" + failure.what() + "), ignored");
    return std::nullopt;
  }
}

// The folders a "libraryfolders.vdf" lists: each numbered entry's "path", or in the older form its value.
std::vector<std::string> ListedLibraries(const TKeyValue& file) {
  std::vector<std::string> listed;
  const TKeyValue* top = file.Child("libraryfolders");
  if (top == nullptr || !top->Block) return listed;
  for (const TKeyValue& entry : top->Children) {
    if (!IsDigits(entry.Key)) continue;
    if (!entry.Block) {
      listed.push_back(entry.Value);
    } else if (const TKeyValue* path = entry.Child("path"); path != nullptr && !path->Block) {
      listed.push_back(path->Value);
    }
  }
  return listed;
}

// One text for every spelling of a folder, so that a Steam folder linked to another is one library.
std::string FolderKey(const fs::path& folder) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  return (ec ? folder : canonical).string();
}

uint32_t SteamAppOf(int32_t game) { return game == 1 ? kFirstGameSteamApp : kSecondGameSteamApp; }

// The game folder that the manifest `manifest` of `library` names, or nothing after a note.
std::optional<fs::path> InstalledFolder(const fs::path& library, const fs::path& manifest, const TLookupNote& note) {
  const std::optional<TKeyValue> file = ReadSteamFile(manifest, note);
  if (!file) return std::nullopt;
  const TKeyValue* state = file->Child("AppState");
  const TKeyValue* installDir = state != nullptr ? state->Child("installdir") : nullptr;
  if (installDir == nullptr || installDir->Block || !IsPlainFileName(installDir->Value)) {
    note("Steam file " + manifest.string() + " names no game folder, ignored");
    return std::nullopt;
  }
  const std::optional<fs::path> folder = ResolveInside(ResolveBelow(library, "steamapps/common"), installDir->Value);
  if (!folder || !FolderExists(*folder)) {
    note("Game folder " + (ResolveBelow(library, "steamapps/common") / installDir->Value).string() + " named by " +
         manifest.string() + " is missing, ignored");
    return std::nullopt;
  }
  return folder;
}

} // namespace

std::vector<fs::path> TSteamLibraries::DefaultFolders(const fs::path& home) {
  if (home.empty()) return {};
  return {home / ".steam" / "steam", home / ".local" / "share" / "Steam",
          home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam"};
}

std::vector<fs::path> TSteamLibraries::Libraries(const TLookupNote& note) const {
  std::vector<fs::path> libraries;
  std::set<std::string> seenLibraries;
  std::set<std::string> seenSteamFolders;
  const auto add = [&](const fs::path& folder) {
    if (seenLibraries.insert(FolderKey(folder)).second) libraries.push_back(folder);
  };
  for (const fs::path& steam : steamFolders_) {
    // No Steam client here is nothing to say; one client reached by two paths is read once.
    if (!FolderExists(steam) || !seenSteamFolders.insert(FolderKey(steam)).second) continue;
    const fs::path list = ResolveBelow(steam, "steamapps/libraryfolders.vdf");
    const std::optional<TKeyValue> file = FileExists(list) ? ReadSteamFile(list, note) : std::nullopt;
    for (const std::string& listed : file ? ListedLibraries(*file) : std::vector<std::string>()) {
      const fs::path folder(listed);
      if (!folder.is_absolute() || !FolderExists(folder)) {
        note("Steam library folder " + listed + " listed in " + list.string() + " is missing, ignored");
        continue;
      }
      add(folder);
    }
    // The client's own folder is a library even when its list is missing or damaged.
    add(steam);
  }
  return libraries;
}

std::optional<TFoundGameFolder> TSteamLibraries::FindGame(int32_t game, const TLookupNote& note) const {
  if (game != 1 && game != 2) return std::nullopt;
  const std::string manifestName = "appmanifest_" + std::to_string(SteamAppOf(game)) + ".acf";
  for (const fs::path& library : Libraries(note)) {
    const fs::path manifest = ResolveBelow(library, "steamapps/" + manifestName);
    if (!FileExists(manifest)) continue;
    if (std::optional<fs::path> folder = InstalledFolder(library, manifest, note)) {
      return TFoundGameFolder{.Folder = std::move(*folder), .Where = "the Steam library " + library.string()};
    }
  }
  return std::nullopt;
}

TGameLookupPlaces TGameLookupPlaces::OfThisUser() {
  const char* home = std::getenv("HOME");
  const fs::path homeFolder = home != nullptr ? fs::path(home) : fs::path();
  return {.SteamFolders = TSteamLibraries::DefaultFolders(homeFolder),
          .WinePrefix = TWineRegistry::DefaultPrefix(),
          .PrefixFolders = LauncherPrefixFolders(homeFolder),
          .RememberedFile = {}};
}

namespace {

// Where the launchers keep their prefixes below a home, and how deep the prefixes lie there: Heroic's
// "Prefixes/<game>" or "Prefixes/default/<game>", Lutris's "<game>" or "<runner>/<game>", Bottles' "<bottle>".
struct TLauncherPlace {
  const char* Below;
  int32_t Depth;
  const char* Kind;
};

constexpr TLauncherPlace kLauncherPlaces[] = {
    {.Below = ".config/heroic", .Depth = 3, .Kind = "Heroic"},
    {.Below = "Games/Heroic", .Depth = 3, .Kind = "Heroic"},
    {.Below = ".var/app/com.heroicgameslauncher.hgl/config/heroic", .Depth = 3, .Kind = "Heroic"},
    {.Below = ".local/share/lutris", .Depth = 2, .Kind = "Lutris"},
    {.Below = "Games", .Depth = 2, .Kind = "Lutris"},
    {.Below = ".var/app/net.lutris.Lutris/data/lutris", .Depth = 2, .Kind = "Lutris"},
    {.Below = ".local/share/bottles/bottles", .Depth = 1, .Kind = "Bottles"},
    {.Below = ".var/app/com.usebottles.bottles/data/bottles/bottles", .Depth = 1, .Kind = "Bottles"},
};

bool IsWinePrefix(const fs::path& folder) { return FileExists(folder / "system.reg"); }

// The subfolders of `folder` in name order; a folder that cannot be listed gives none after a note. `budget`
// counts down the entries looked at, so that a huge tree costs a bounded time.
std::vector<fs::path> Subfolders(const fs::path& folder, size_t& budget, const TLookupNote& note) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator() && budget > 0; it.increment(ec), --budget) {
    std::error_code kind;
    if (it->is_directory(kind)) found.push_back(it->path());
  }
  if (ec) note("Folder " + folder.string() + " cannot be listed (" + ec.message() + "), ignored");
  std::sort(found.begin(), found.end());
  return found;
}

void CollectPrefixes(const fs::path& folder, int32_t depth, size_t& budget, std::vector<fs::path>& prefixes,
                     const TLookupNote& note) {
  for (const fs::path& child : Subfolders(folder, budget, note)) {
    if (IsWinePrefix(child)) {
      prefixes.push_back(child);
    } else if (depth > 1) {
      CollectPrefixes(child, depth - 1, budget, prefixes, note);
    }
  }
}

// The game's folder in the registry of `prefix`, after its size is checked.
std::optional<TFoundGameFolder> FindPrefixGame(int32_t game, const fs::path& prefix, const std::string& kind,
                                               const TLookupNote& note) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(prefix / "system.reg", ec);
  if (ec) return std::nullopt;
  if (size > kMaxRegistryFileSize) {
    note("Registry " + (prefix / "system.reg").string() + " is too large, ignored");
    return std::nullopt;
  }
  TWineRegistry registry(prefix);
  return FindRegistryGame(game, registry, "the registry of the " + kind + " prefix " + prefix.string());
}

} // namespace

std::vector<TPrefixFolder> LauncherPrefixFolders(const fs::path& home) {
  std::vector<TPrefixFolder> places;
  if (home.empty()) return places;
  for (const TLauncherPlace& place : kLauncherPlaces)
    places.push_back({.Folder = home / place.Below, .Depth = place.Depth, .Kind = place.Kind});
  return places;
}

std::vector<fs::path> WinePrefixesIn(const TPrefixFolder& place, const TLookupNote& note) {
  std::vector<fs::path> prefixes;
  if (!FolderExists(place.Folder)) return prefixes; // no such launcher here is nothing to say
  size_t budget = kMaxPrefixFolderEntries;
  CollectPrefixes(place.Folder, place.Depth, budget, prefixes, note);
  if (budget == 0) note("Folder " + place.Folder.string() + " holds too many folders, the rest ignored");
  return prefixes;
}

std::optional<TFoundGameFolder> FindRegistryGame(int32_t game, TRegistryReader& registry, const std::string& where) {
  if (game != 1 && game != 2) return std::nullopt;
  const std::string folder = registry.ReadRegistryString(GameRegistryKey(game), kPathValueName);
  if (folder.empty() || !FolderExists(folder)) return std::nullopt;
  return TFoundGameFolder{.Folder = folder, .Where = where};
}

std::optional<TFoundGameFolder> LookUpGameFolder(int32_t game, const TGameLookupPlaces& places,
                                                 const TLookupNote& note) {
  const TSteamLibraries steam(places.SteamFolders);
  if (std::optional<TFoundGameFolder> found = steam.FindGame(game, note)) return found;
  if (!places.WinePrefix.empty()) {
    if (auto found = FindPrefixGame(game, places.WinePrefix, "Wine", note)) return found;
  }
  // Proton keeps one prefix per game of a library: "steamapps/compatdata/<app>/pfx".
  std::vector<TPrefixFolder> prefixFolders;
  for (const fs::path& library : steam.Libraries(note))
    prefixFolders.push_back({.Folder = ResolveBelow(library, "steamapps/compatdata"), .Depth = 2, .Kind = "Proton"});
  prefixFolders.insert(prefixFolders.end(), places.PrefixFolders.begin(), places.PrefixFolders.end());
  std::set<std::string> seen;
  for (const TPrefixFolder& place : prefixFolders) {
    for (const fs::path& prefix : WinePrefixesIn(place, note)) {
      if (!seen.insert(FolderKey(prefix)).second) continue;
      if (auto found = FindPrefixGame(game, prefix, place.Kind, note)) return found;
    }
  }
  return std::nullopt;
}

} // namespace common
