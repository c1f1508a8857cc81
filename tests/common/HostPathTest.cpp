/*
 * Checks the functions that turn a path written in any letter case and with either separator into
 * one on this host, and those that decide whether a path lies inside a folder. Parts that exist
 * take their spelling from the disk, and a missing last part keeps the one it was given, so files
 * yet to be made can be named as well. Being inside is judged either by following links or by the
 * names alone. ResolveInside joins the lookup that ignores case with the refusal of whatever leads
 * out of the root.
 */
#include "common/HostPath.h"

#include "common/FileSystem.h"
#include "common/FolderListings.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolderTest;

class HostPathTest : public TempFolderTest {};

TEST_F(HostPathTest, ResolvesExistingEntriesIgnoringCase) {
  tmp.Write("Override/Appearance.2DA", "x");
  tmp.Write("DIALOG.TLK", "x");
  EXPECT_EQ(common::ResolveChild(tmp.Path(), "dialog.tlk"), tmp.Path() / "DIALOG.TLK");
  EXPECT_EQ(common::ResolveBelow(tmp.Path(), "override\\appearance.2da"), tmp.Path() / "Override" / "Appearance.2DA");
  // The folder is found as "Override", while the file does not exist and keeps its name as
  // written.
  EXPECT_EQ(common::ResolveBelow(tmp.Path(), "override/new.uti"), tmp.Path() / "Override" / "new.uti");
  EXPECT_EQ(common::ResolveBelow(tmp.Path(), ".\\"), tmp.Path());
}

// Both files must exist side by side, so this needs a file system that tells case apart. "a.UTI"
// matches neither exactly and both when case is ignored; 'A' sorts before 'a', so the answer does
// not hang on the order in which the folder is listed.
TEST_F(HostPathTest, ExactNameWinsOverCaseInsensitiveMatch) {
  tmp.Write("a.uti", "lower");
  tmp.Write("A.uti", "upper");
  EXPECT_EQ(common::ResolveChild(tmp.Path(), "A.uti"), tmp.Path() / "A.uti");
  EXPECT_EQ(common::ResolveChild(tmp.Path(), "a.UTI"), tmp.Path() / "A.uti"); // first in name order
}

TEST_F(HostPathTest, PlainFileNames) {
  EXPECT_TRUE(common::IsPlainFileName("spells.2da"));
  // Backslash and colon are ordinary characters in a Linux file name, but on Windows they separate
  // folders and name a drive, so such names are refused too.
  for (const char* bad : {"", ".", "..", "..\\x.2da", "sub/x.2da", "C:x.2da", "a\\b"}) {
    EXPECT_FALSE(common::IsPlainFileName(bad)) << bad;
  }
}

TEST_F(HostPathTest, IsBelowFollowsParentStepsAndLinks) {
  tmp.MakeFolder("game/override");
  tmp.MakeFolder("elsewhere");
  fs::create_directory_symlink(tmp.Path() / "elsewhere", tmp.Path() / "game" / "link");
  const fs::path game = tmp.Path() / "game";
  EXPECT_TRUE(common::IsBelow(game / "override" / "new.uti", game));
  EXPECT_TRUE(common::IsBelow(game, game));
  EXPECT_FALSE(common::IsBelow(game / ".." / "elsewhere", game));
  EXPECT_FALSE(common::IsBelow(game / "link" / "x", game));
  // A parent step after a link climbs from where the link leads, not from where it is spelled.
  tmp.MakeFolder("elsewhere/deeper");
  // "deep" leads to elsewhere/deeper, so deep/../x is elsewhere/x. Dropping the ".." by spelling
  // would give game/x and wrongly count it as inside.
  fs::create_directory_symlink(tmp.Path() / "elsewhere" / "deeper", game / "deep");
  EXPECT_FALSE(common::IsBelow(game / "deep" / ".." / "x", game));
  EXPECT_TRUE(common::IsBelow(game / "deep" / ".." / "x", game / "deep" / ".."));
  // Another spelling of the folder, a link to it, or a trailing separator changes nothing.
  fs::create_directory_symlink(game, tmp.Path() / "gamelink");
  EXPECT_TRUE(common::IsBelow(tmp.Path() / "gamelink" / "override" / "x", game));
  EXPECT_TRUE(common::IsBelow(game / "override" / "x", tmp.Path() / "gamelink"));
  EXPECT_TRUE(common::IsBelow(game / "." / "override" / "x", game.string() + "/"));
  EXPECT_FALSE(common::IsBelow(tmp.Path() / "elsewhere" / "x", tmp.Path() / "gamelink"));
  // The last part is followed as well: out.2da lies in the override folder by name but leads to a
  // file elsewhere.
  fs::create_symlink(tmp.Write("elsewhere/x.2da", "x"), game / "override" / "out.2da");
  EXPECT_FALSE(common::IsBelow(game / "override" / "out.2da", game));
}

// The two rules agree wherever no link is on the way; by spelling, a link is taken as written and nothing is
// looked up, so a record of a change already made is judged by the path that was written.
TEST_F(HostPathTest, IsBelowBySpellingJudgesTheNamesAlone) {
  tmp.MakeFolder("game/override");
  // "game2" starts with the letters of "game", so a comparison by characters would take it for
  // something inside. The names have to be compared part by part.
  tmp.MakeFolder("game2");
  tmp.MakeFolder("elsewhere");
  const fs::path game = tmp.Path() / "game";
  fs::create_directory_symlink(tmp.Path() / "elsewhere", game / "link");
  const struct {
    const char* name;
    fs::path path;
    fs::path folder;
    bool bySpelling;
    bool throughLinks;
    // Empty exactly where the spelling puts the path outside, and "." for the folder itself.
    std::optional<fs::path> relative; // by spelling
  } cases[] = {
      {.name = "inside",
       .path = game / "override" / "x",
       .folder = game,
       .bySpelling = true,
       .throughLinks = true,
       .relative = "override/x"},
      {.name = "the folder itself",
       .path = game,
       .folder = game,
       .bySpelling = true,
       .throughLinks = true,
       .relative = "."},
      {.name = "trailing separators",
       .path = game.string() + "/override/",
       .folder = game.string() + "/",
       .bySpelling = true,
       .throughLinks = true,
       .relative = "override"},
      {.name = "a sibling sharing the name's start",
       .path = tmp.Path() / "game2" / "x",
       .folder = game,
       .bySpelling = false,
       .throughLinks = false,
       .relative = std::nullopt},
      {.name = "a parent step out",
       .path = game / ".." / "elsewhere",
       .folder = game,
       .bySpelling = false,
       .throughLinks = false,
       .relative = std::nullopt},
      {.name = "a parent step that stays",
       .path = game / "override" / ".." / "x",
       .folder = game,
       .bySpelling = true,
       .throughLinks = true,
       .relative = "x"},
      {.name = "a link leading out",
       .path = game / "link" / "x",
       .folder = game,
       .bySpelling = true,
       .throughLinks = false,
       .relative = "link/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The link leading out is the one case where the two rules differ: by its names it is inside,
    // by where it leads it is not.
    EXPECT_EQ(common::IsBelow(c.path, c.folder, common::TBelowRule::BySpelling), c.bySpelling);
    EXPECT_EQ(common::IsBelow(c.path, c.folder), c.throughLinks);
    EXPECT_EQ(common::RelativeBelow(c.path, c.folder), c.relative);
  }
}

// The root keeps its single separator, since stripping that too would leave an empty path.
// FolderName has to ignore a trailing separator because the standard filename() of "mod/data/" is
// empty.
TEST_F(HostPathTest, FolderNamesIgnoreTrailingSeparators) {
  EXPECT_EQ(common::WithoutTrailingSeparator("/a/data//"), fs::path("/a/data"));
  EXPECT_EQ(common::WithoutTrailingSeparator("/"), fs::path("/"));
  EXPECT_EQ(common::WithoutTrailingSeparator("///"), fs::path("/"));
  EXPECT_EQ(common::FolderName("mod/data/"), "data");
  EXPECT_EQ(common::FolderName("data"), "data");
}

// Every spelling of one file gives one resolved path, inside a run (folders resolved once) as outside.
TEST_F(HostPathTest, ResolvedPathIsOneSpellingForEveryWayOfNamingAFile) {
  const fs::path file = tmp.Write("game/override/a.2da", "x");
  const fs::path game = tmp.Path() / "game";
  fs::create_directory_symlink(game / "override", tmp.Path() / "overlink");
  fs::create_symlink(file, game / "alias.2da");
  common::THostFileSystem files;
  for (bool inRun : {false, true}) {
    // Lives for one pass of the loop, so the second pass makes all its checks inside the run and
    // the first makes them without one.
    std::optional<common::TKeptListings> run;
    if (inRun) run.emplace(files);
    // The folder "x" in the second spelling does not exist, and the step back out of it must still
    // work.
    for (const fs::path& spelling : {game / "override" / "." / "a.2da", game / "x" / ".." / "override" / "a.2da",
                                     tmp.Path() / "overlink" / "a.2da", game / "alias.2da"}) {
      // The expected path is canonical too, because the temporary folder may itself be reached
      // through a link.
      EXPECT_EQ(common::ResolvedPath(spelling), fs::canonical(file)) << spelling;
      EXPECT_EQ(files.ResolvedPath(spelling), fs::canonical(file)) << spelling << (inRun ? " in a run" : "");
    }
    // The file is not there yet, so its folder is resolved through the link and the name is added
    // as given.
    EXPECT_EQ(files.ResolvedPath(tmp.Path() / "overlink" / "new.2da"), fs::canonical(game / "override") / "new.2da");
  }
}

TEST_F(HostPathTest, ResolveInsideRefusesWhatCouldNameSomethingOutsideTheRoot) {
  tmp.Write("game/Override/a.2da", "x");
  tmp.Write("outside/secret.txt", "x");
  const fs::path game = tmp.Path() / "game";
  fs::create_directory_symlink(tmp.Path() / "outside", game / "leadsout");
  fs::create_directory_symlink(game / "Override", game / "staysin");
  fs::create_symlink(tmp.Path() / "outside/secret.txt", game / "secret.txt");
  fs::create_symlink(game / "Override/a.2da", game / "alias.2da");
  const struct {
    std::string relative;
    // Empty means refused. A link that stays inside is accepted and kept as spelled, so
    // staysin/a.2da does not turn into Override/a.2da. An empty name is refused, while ".\" gives
    // the root. "override/../.." goes down one folder and up two, which ends above the root. The
    // last case gives its length so that the zero byte stays in the text.
    std::optional<fs::path> resolved;
  } cases[] = {
      {"override\\A.2DA", game / "Override" / "a.2da"},
      {"override/new.uti", game / "Override" / "new.uti"},
      {".\\", game},
      {"staysin/a.2da", game / "staysin" / "a.2da"},
      {"alias.2da", game / "alias.2da"},
      {"leadsout", std::nullopt},
      {"leadsout/secret.txt", std::nullopt},
      {"secret.txt", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"..\\outside", std::nullopt},
      {"override/../..", std::nullopt},
      {"C:\\x", std::nullopt},
      {"a:b", std::nullopt},
      {"\\override", std::nullopt},
      {(tmp.Path() / "outside").string(), std::nullopt},
      {std::string("x\0y", 3), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::ResolveInside(game, c.relative), c.resolved) << c.relative;
  }
}

} // namespace
