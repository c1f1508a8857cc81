/*
 * Runs SplitCommandLine over two tables: lines with the words they must give, and unfinished lines
 * with the exact message of the ECommandLineError they must raise. Quotes and backslashes are used
 * up by the splitting, while braces, operators and expansions come through as ordinary text.
 */
#include "common/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandLine, SplitsLikeAShellWithoutExpandingAnything) {
  // Inside double quotes a backslash disappears before a quote, a backslash or a dollar sign, but
  // stays before the letter n. Blanks alone give no word, whereas a pair of empty quotes gives an
  // empty one.
  const struct {
    const char* name;
    std::string line;
    Words words;
  } cases[] = {
      {"blanks of any kind and length", "  cc\t-o  {out}\n{in} ", {"cc", "-o", "{out}", "{in}"}},
      {"nothing", " \t ", {}},
      {"single quotes keep everything", R"('/my tools/c c' '$HOME \"' x)", {"/my tools/c c", R"($HOME \")", "x"}},
      {"double quotes keep a backslash before other characters", R"("a \" \\ \$ \n b")", {R"(a " \ $ \n b)"}},
      {"a backslash outside quotes keeps the next character", R"(a\ b \'c\\)", {"a b", "'c\\"}},
      {"parts next to each other form one word", R"(-I'a b'"c"d)", {"-Ia bcd"}},
      {"empty quotes are an empty word", "cc '' \"\"", {"cc", "", ""}},
      {"a backslash before a line feed joins lines", "cc \\\n-x", {"cc", "-x"}},
      {"shell operators and expansions are plain characters",
       "cc {in};rm -rf ~ $(x) *.nss | > o",
       {"cc", "{in};rm", "-rf", "~", "$(x)", "*.nss", "|", ">", "o"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::SplitCommandLine(c.line), c.words);
  }
}

TEST(SplitCommandLine, RefusesALineThatDoesNotEnd) {
  // In the second line the backslash turns the last quote into text, so the opening quote is never
  // closed.
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"cc 'a", "The command line has an unclosed ' quote"},
      {"cc \"a\\\"", "The command line has an unclosed \" quote"},
      {"cc a\\", "The command line ends with a backslash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    try {
      common::SplitCommandLine(c.line);
      ADD_FAILURE() << "accepted";
    } catch (const common::ECommandLineError& failure) {
      EXPECT_EQ(std::string(failure.what()), c.message);
    }
  }
}

} // namespace
