/*
 * Checks how install options are read from a namespaces.ini in a mod's data folder, looked up by
 * ID and listed for the terminal. ReadInstallOptions returns the usable options together with a
 * message for each one it left out, and the tests compare both. Each test builds its own scratch
 * folder, so no file carries over from one to the next.
 */
#include "patcher/app/InstallOption.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// What a list gives, in a form one line can compare: "ID|Name|Description|IniName|InfoName" per option.
Strings Options(const kestrun::TInstallOptionList& list) {
  Strings options;
  for (const kestrun::TInstallOption& o : list.Options) {
    options.push_back(o.Id + "|" + o.Name + "|" + o.Description + "|" + o.InstructionFileName + "|" +
                      o.DescriptionFileName);
  }
  return options;
}

TEST(InstallOptionTest, TheOptionsFileListsUsableOptionsAndSaysWhichItLeftOut) {
  // In the second case Namespace2 comes first in the file, so "hard" is listed before "easy";
  // Namespace3=HARD repeats an ID and is dropped, and without a Name the ID stands in. The third
  // shows that a bad file name costs only its own option: "ok" is still listed. The last gives its
  // length explicitly because its text begins with a zero byte; otherwise it would be empty and
  // count as no file.
  const struct {
    const char* name;
    std::string file; // namespaces.ini ("" none)
    Strings options;
    Strings problems;
  } cases[] = {
      {"no options file", "", {}, {}},
      {"two options in file order, each ID once, any key case",
       "[Namespaces]\nNamespace2=hard\nnamespace1=easy\nNamespace3=HARD\nOther=x\nNamespaceX=x\n"
       "[easy]\nIniName=easy.ini\nInfoName=easy.rtf\nName=Easy\nDescription=Fewer foes.\n"
       "[HARD]\nIniName=hard.ini\nInfoName=hard.rtf\n",
       {"hard|hard||hard.ini|hard.rtf", "easy|Easy|Fewer foes.|easy.ini|easy.rtf"},
       {}},
      {"names that are not files of the data folder",
       "[Namespaces]\nNamespace1=up\nNamespace2=sub\nNamespace3=none\nNamespace4=info\nNamespace5=ok\n"
       "[up]\nIniName=..\\changes.ini\nInfoName=info.rtf\n"
       "[sub]\nIniName=sub/changes.ini\nInfoName=info.rtf\n"
       "[none]\nInfoName=info.rtf\n"
       "[info]\nIniName=changes.ini\nInfoName=C:info.rtf\n"
       "[ok]\nIniName=changes.ini\nInfoName=info.rtf\n",
       {"ok|ok||changes.ini|info.rtf"},
       {"Install option \"up\" names IniName \"..\\changes.ini\", which is no file name inside the data folder, left "
        "out.",
        "Install option \"sub\" names IniName \"sub/changes.ini\", which is no file name inside the data folder, "
        "left out.",
        "Install option \"none\" gives no IniName, left out.",
        "Install option \"info\" names InfoName \"C:info.rtf\", which is no file name inside the data folder, left "
        "out."}},
      {"a list without options", "[Namespaces]\n[Other]\nNamespace1=x\n", {}, {}},
      {"not an INI file at all", std::string("\0\xff[Namespaces\n=\n", 16), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder tmp;
    if (!c.file.empty()) tmp.Write("data/namespaces.ini", c.file);
    // Makes the folder for the case without a file, so that case is about a missing file and not a
    // missing folder.
    tmp.MakeFolder("data");
    const kestrun::TInstallOptionList list = kestrun::ReadInstallOptions(tmp.Path() / "data");
    EXPECT_EQ(Options(list), c.options);
    EXPECT_EQ(list.Problems, c.problems);
  }
}

TEST(InstallOptionTest, OptionsAreFoundByIdInAnyCaseAndListedForTheTerminal) {
  testsupport::TempFolder tmp;
  // The file name is in capitals, so it has to be found in any case, as the IDs are.
  tmp.Write("NAMESPACES.INI",
            "[Namespaces]\nNamespace1=Easy\nNamespace2=hard\n"
            "[Easy]\nIniName=a.ini\nInfoName=a.rtf\nName=Easy going\nDescription=Fewer foes.\n"
            "[hard]\nIniName=b.ini\nInfoName=b.rtf\n");
  const kestrun::TInstallOptionList list = kestrun::ReadInstallOptions(tmp.Path());
  // An ASSERT, because the next line dereferences the result.
  ASSERT_NE(kestrun::FindInstallOption(list, "EASY"), nullptr);
  EXPECT_EQ(kestrun::FindInstallOption(list, "EASY")->InstructionFileName, "a.ini");
  EXPECT_EQ(kestrun::FindInstallOption(list, "medium"), nullptr);
  // Without a description the line ends after the name, and the name falls back to the ID, hence
  // "hard" twice.
  EXPECT_EQ(kestrun::InstallOptionLines(list), "  Easy  Easy going: Fewer foes.\n  hard  hard\n");
}

TEST(InstallOptionTest, AnOptionsFileLinkedFromOutsideIsNotRead) {
  testsupport::TempFolder tmp;
  // The outside file holds a complete option, so an empty list can only come from the link being
  // refused.
  tmp.Write("elsewhere/namespaces.ini", "[Namespaces]\nNamespace1=a\n[a]\nIniName=a.ini\nInfoName=a.rtf\n");
  tmp.MakeFolder("data");
  std::filesystem::create_symlink(tmp.Path() / "elsewhere" / "namespaces.ini", tmp.Path() / "data" / "namespaces.ini");
  EXPECT_TRUE(kestrun::ReadInstallOptions(tmp.Path() / "data").Options.empty());
}

} // namespace
