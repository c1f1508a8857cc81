/*
 * Checks how an installed game's folder is looked up: first in the Steam libraries, then in the
 * registries of Wine prefixes. The fixture builds a home with a Steam client and a second library
 * in a temporary folder, and each test adds games, prefixes or damaged files there before it asks.
 * The lookup takes a callback for its notes, which the tests gather in one list, so they can check
 * both the folder found and what was reported on the way. Files are changed between lookups, so a
 * later lookup has to see the new state.
 */
#include "common/GameLookup.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SteamTree.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using common::kFirstGameSteamApp;
using common::kSecondGameSteamApp;
using Lines = std::vector<std::string>;

// Zero times gives an empty text. The deep nesting case repeats a five-character block opening
// 5000 times, which makes 25000 characters with no closing brace.
std::string Repeated(const std::string& part, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += part;
  return text;
}

// A home with the Steam client in ~/.local/share/Steam (and ~/.steam/steam linked to it, as the client sets
// up), whose list names a second library on another disk.
class GameLookupTest : public testsupport::TempFolderTest {
protected:
  fs::path Home() const { return tmp.Path() / "home"; }
  fs::path Steam() const { return Home() / ".local" / "share" / "Steam"; }
  fs::path SecondLibrary() const { return tmp.Path() / "disk2" / "SteamLibrary"; }
  fs::path ListFile() const { return Steam() / "steamapps" / "libraryfolders.vdf"; }

  // The second library gets a real steamapps folder because a listed library that is missing earns
  // a note, and several tests expect no notes at all. The .steam folder has to be made before the
  // link, since creating a link does not create its parent.
  void SetUp() override {
    testsupport::WriteSteamFolder(Steam(), {SecondLibrary()});
    fs::create_directories(SecondLibrary() / "steamapps");
    fs::create_directories(Home() / ".steam");
    fs::create_directory_symlink(Steam(), Home() / ".steam" / "steam");
  }
  // Built anew at each call, so a test may rewrite the list or a manifest and the next call works
  // from the files as they then are.
  common::TSteamLibraries Libraries() const {
    return common::TSteamLibraries(common::TSteamLibraries::DefaultFolders(Home()));
  }
  // Notes are appended and not cleared here, so a test that counts them per lookup has to empty
  // the list itself.
  std::optional<common::TFoundGameFolder> Find(int32_t game) {
    return Libraries().FindGame(game, [this](const std::string& line) { notes.push_back(line); });
  }

  // Gathered from each lookup of one test, in the order they are told. The fixture is made anew
  // for each test, so nothing carries over between tests.
  Lines notes;
};

// The two games lie in different libraries, so finding both shows that the search goes on past a
// library without the game. Game 3 is installed nowhere and gives no folder, and that is not worth
// a note either.
TEST_F(GameLookupTest, FindsEachGameInTheLibraryThatHoldsIt) {
  const fs::path first = testsupport::InstallSteamApp(SecondLibrary(), kFirstGameSteamApp, "Velmor");
  const fs::path second = testsupport::InstallSteamApp(Steam(), kSecondGameSteamApp, "Velmor II");

  const std::optional<common::TFoundGameFolder> one = Find(1);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->Folder, first);
  EXPECT_EQ(one->Where, "the Steam library " + SecondLibrary().string());
  const std::optional<common::TFoundGameFolder> two = Find(2);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->Folder, second);
  EXPECT_FALSE(Find(3).has_value());
  // The message after the check is only evaluated when the check fails, so front() is not called
  // on an empty list.
  EXPECT_TRUE(notes.empty()) << notes.front();
  // The linked Steam folder is the same library, listed once.
  EXPECT_EQ(Libraries().Libraries({}), (std::vector<fs::path>{Steam(), SecondLibrary()}));
}

TEST_F(GameLookupTest, TheOlderListFormAndAnyLetterCaseAreRead) {
  // This replaces the list from SetUp. Here a numbered key holds the library path directly, where
  // the newer form opens a block with a "path" inside; the other key with a plain value must not
  // be taken for a library.
  tmp.Write("home/.local/share/Steam/steamapps/libraryfolders.vdf",
            "// written by an older client\n\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1\"\n\t\"1\"\t\"" +
                (tmp.Path() / "old").string() + "\"\n}\n");
  tmp.MakeFolder("old/SteamApps/common/VELMOR");
  // The manifest says "velmor" while the folder on disk is "VELMOR", and a bracketed condition
  // stands before the key. The result must carry the spelling on disk, as the path is used on a
  // file system that tells case apart.
  tmp.Write("old/SteamApps/appmanifest_32370.acf", "\"AppState\" { [$LINUX] \"InstallDir\" \"velmor\" }");
  const std::optional<common::TFoundGameFolder> found = Find(1);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Folder, tmp.Path() / "old" / "SteamApps" / "common" / "VELMOR");
}

// Whatever the Steam files hold, the lookup passes over what it cannot use with one note, and a good library
// after a bad one is still found.
TEST_F(GameLookupTest, BadSteamFilesAreIgnoredWithANote) {
  // Each case damages either the list or the manifest, not both, so exactly one note is due.
  const struct {
    const char* name;
    std::string list;     // libraryfolders.vdf of the Steam folder ("" keeps the good one)
    // An empty text means that no manifest is written. The case that is not text passes its
    // length, 10 characters for the quoted name and 3 more bytes, because a plain literal would be
    // cut at the zero byte.
    std::string manifest; // the second library's manifest of game 1
    std::string note;     // a part of the one note
  } cases[] = {
      {"a quoted text that does not end", "\"libraryfolders\" { \"0\" { \"path\" \"/x", "", "is malformed"},
      {"a block that is never closed", "\"libraryfolders\" { \"0\" {", "", "ends inside a block"},
      {"a block closed twice", "\"libraryfolders\" { } }", "", "where none is open"},
      {"a block without a name", "{ }", "", "has no name"},
      {"blocks nested without end", Repeated("\"a\" {", 5000), "", "nest too deep"},
      {"a listed library that is missing", testsupport::LibraryFoldersVdf({tmp.Path() / "gone"}), "",
       "Steam library folder " + (tmp.Path() / "gone").string() + " listed in"},
      {"a listed library that is no absolute path", testsupport::LibraryFoldersVdf({"SteamLibrary"}), "",
       "Steam library folder SteamLibrary listed in"},
      {"a manifest without a game folder", "", "\"AppState\" { \"appid\" \"32370\" }", "names no game folder"},
      {"a manifest naming a folder outside", "", testsupport::AppManifest(kFirstGameSteamApp, "../../etc"),
       "names no game folder"},
      {"a manifest naming a missing folder", "", testsupport::AppManifest(kFirstGameSteamApp, "Gone"),
       "common/Gone named by"},
      {"a manifest that is not text", "", std::string("\"AppState\"\0{\xff", 13), "is malformed"},
  };
  // The game is in the Steam folder's own library, which the good list names after the second one: a bad
  // manifest there comes first in the search.
  const fs::path own = testsupport::InstallSteamApp(Steam(), kFirstGameSteamApp, "Velmor");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the notes of the cases before would be counted too, and the check for exactly
    // one would fail from the second case on.
    notes.clear();
    testsupport::WriteFileBytes(ListFile(),
                                c.list.empty() ? testsupport::LibraryFoldersVdf({SecondLibrary(), Steam()}) : c.list);
    const fs::path manifest = SecondLibrary() / "steamapps" / "appmanifest_32370.acf";
    // Removes what the case before left. A file that is not there is no error for fs::remove.
    fs::remove(manifest);
    if (!c.manifest.empty()) testsupport::WriteFileBytes(manifest, c.manifest);

    // With a damaged list the second library is lost, but the Steam folder counts as a library of
    // its own and still gives the game.
    const std::optional<common::TFoundGameFolder> found = Find(1);
    ASSERT_TRUE(found.has_value());
    // Compares the folders on disk and not their spelling, so the path by which the library was
    // reached does not matter.
    EXPECT_TRUE(fs::equivalent(found->Folder, own));
    // An assertion and not an expectation, because the next line reads the first note.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
  }
}

// A home without Steam is an ordinary state: no game and no note. An empty home path gives no
// folders to look in.
TEST_F(GameLookupTest, NoSteamClientNoteNothing) {
  const common::TSteamLibraries none(common::TSteamLibraries::DefaultFolders(tmp.Path() / "nobody"));
  EXPECT_FALSE(none.FindGame(1, [this](const std::string& line) { notes.push_back(line); }).has_value());
  EXPECT_TRUE(common::TSteamLibraries::DefaultFolders({}).empty());
  EXPECT_TRUE(notes.empty());
}

// The registry of the Wine prefix is asked only when no Steam library holds the game.
TEST_F(GameLookupTest, SteamFirstThenTheWineRegistry) {
  tmp.MakeFolder("prefix/drive_c/Games/Velmor");
  tmp.MakeFolder("prefix/dosdevices");
  // Wine reaches a drive through a link in dosdevices, so C:\Games\Velmor becomes
  // dosdevices/c:/Games/Velmor, and that is the spelling expected below, not drive_c.
  fs::create_directory_symlink(tmp.Path() / "prefix" / "drive_c", tmp.Path() / "prefix" / "dosdevices" / "c:");
  tmp.Write("prefix/system.reg",
            "WINE REGISTRY Version 2\n\n[Software\\\\Velmor Studios\\\\Velmor] 1\n"
            "\"Path\"=\"C:\\\\Games\\\\Velmor\"\n");
  // The places are spelled out and the other two sources left empty, so only Steam and this one
  // prefix can answer.
  const common::TGameLookupPlaces places{
      .SteamFolders = {Steam()}, .WinePrefix = tmp.Path() / "prefix", .PrefixFolders = {}, .RememberedFile = {}};
  const common::TLookupNote note = [this](const std::string& line) { notes.push_back(line); };

  std::optional<common::TFoundGameFolder> found = common::LookUpGameFolder(1, places, note);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Folder, tmp.Path() / "prefix" / "dosdevices" / "c:" / "Games" / "Velmor");
  EXPECT_EQ(found->Where, "the registry of the Wine prefix " + (tmp.Path() / "prefix").string());
  EXPECT_FALSE(common::LookUpGameFolder(2, places, note).has_value());

  // The game is now in both places. The same lookup that just gave the prefix's folder must switch
  // to the Steam one.
  const fs::path steamGame = testsupport::InstallSteamApp(SecondLibrary(), kFirstGameSteamApp, "Velmor");
  found = common::LookUpGameFolder(1, places, note);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Folder, steamGame);
  EXPECT_TRUE(notes.empty());
}

} // namespace

namespace {

// A Wine prefix whose registry names `windowsPath` as the folder of game `game`, its drive C at "drive_c".
void WritePrefix(const fs::path& prefix, int32_t game, const std::string& windowsPath) {
  fs::create_directories(prefix / "drive_c" / "Games" / "Velmor");
  fs::create_directories(prefix / "dosdevices");
  // Creating the link throws if it is already there, so this can be called only once for a prefix
  // unless the prefix is removed in between.
  fs::create_directory_symlink(prefix / "drive_c", prefix / "dosdevices" / "c:");
  std::string key(common::GameRegistryKey(game));
  std::string escaped;
  // Key and path are joined with a bar so that one loop doubles the backslashes of both, as the
  // registry file wants them: C:\Games becomes C:\\Games. The text is then split at the first bar,
  // so the key must not hold one.
  for (char c : key + "|" + windowsPath) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const size_t bar = escaped.find('|');
  testsupport::WriteFileBytes(prefix / "system.reg", "WINE REGISTRY Version 2\n\n[" + escaped.substr(0, bar) +
                                                         "] 1\n\"Path\"=\"" + escaped.substr(bar + 1) + "\"\n");
}

// Each launcher's prefixes below the home, and the Steam libraries' Proton prefixes, are read for the game.
TEST_F(GameLookupTest, FindsTheGameInTheLaunchersPrefixes) {
  // OfThisUser goes by the environment. HOME leads it to the fixture's home, and WINEPREFIX names
  // a folder that does not exist, so a real prefix of whoever runs the tests cannot answer.
  const testsupport::ScopedEnvironment home("HOME", Home().c_str());
  const testsupport::ScopedEnvironment prefix("WINEPREFIX", (tmp.Path() / "no-prefix").c_str());
  const struct {
    const char* name;
    // The Proton prefix lies in the second library, so it is reached only if the libraries named
    // in Steam's list are searched for prefixes too.
    fs::path prefix;
    int32_t game;
    std::string kind;
  } cases[] = {
      {.name = "Proton", .prefix = SecondLibrary() / "steamapps/compatdata/208580/pfx", .game = 2, .kind = "Proton"},
      {.name = "Heroic", .prefix = Home() / "Games/Heroic/Prefixes/default/Velmor", .game = 1, .kind = "Heroic"},
      {.name = "Heroic's config", .prefix = Home() / ".config/heroic/Prefixes/Velmor", .game = 2, .kind = "Heroic"},
      {.name = "Lutris", .prefix = Home() / "Games/velmor", .game = 1, .kind = "Lutris"},
      {.name = "Bottles", .prefix = Home() / ".local/share/bottles/bottles/Games", .game = 1, .kind = "Bottles"},
  };
  const common::TLookupNote note = [this](const std::string& line) { notes.push_back(line); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing may be found before the prefix is written; otherwise the hit below could come from
    // somewhere else.
    EXPECT_FALSE(common::LookUpGameFolder(c.game, common::TGameLookupPlaces::OfThisUser(), note).has_value());
    WritePrefix(c.prefix, c.game, "C:\\Games\\Velmor");
    const std::optional<common::TFoundGameFolder> found =
        common::LookUpGameFolder(c.game, common::TGameLookupPlaces::OfThisUser(), note);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Folder, c.prefix / "dosdevices/c:/Games/Velmor");
    EXPECT_EQ(found->Where, "the registry of the " + c.kind + " prefix " + c.prefix.string());
    // Asks for the other game, 3 - 1 = 2 or 3 - 2 = 1, which this prefix's registry does not name.
    EXPECT_FALSE(common::LookUpGameFolder(3 - c.game, common::TGameLookupPlaces::OfThisUser(), note).has_value());
    // Several cases look for the same game, so a prefix left behind would break the next case's
    // check that nothing is found yet.
    fs::remove_all(c.prefix);
  }
  EXPECT_EQ(notes, Lines{});
}

// A registry too large to be one is passed over with a note; a prefix naming a missing folder gives nothing.
TEST_F(GameLookupTest, BadPrefixesArePassedOver) {
  const fs::path large = Home() / ".local/share/bottles/bottles/Large";
  WritePrefix(large, 1, "C:\\Games\\Velmor");
  // The registry names a folder that exists, so only its size, one byte over the limit, can rule
  // it out. Growing the file fills it with zeros and leaves the written text at its start.
  fs::resize_file(large / "system.reg", common::kMaxRegistryFileSize + 1);
  WritePrefix(Home() / ".local/share/bottles/bottles/Missing", 1, "C:\\Games\\Gone");
  const common::TGameLookupPlaces places{.SteamFolders = {},
                                         .WinePrefix = {},
                                         .PrefixFolders = common::LauncherPrefixFolders(Home()),
                                         .RememberedFile = {}};
  const common::TLookupNote note = [this](const std::string& line) { notes.push_back(line); };
  EXPECT_FALSE(common::LookUpGameFolder(1, places, note).has_value());
  // Comparing the whole list also shows that the prefix naming the missing folder stayed silent.
  EXPECT_EQ(notes, Lines{"Registry " + (large / "system.reg").string() + " is too large, ignored"});
}

} // namespace
