/*
 * Checks that only the first argument can ask for the help or the version: a match prints its text
 * and returns true, anything else prints nothing and returns false.
 */
#include "common/HelpAndVersion.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(HelpAndVersion, TheFirstArgumentAsksForTheHelpOrTheVersion) {
  const std::string version = std::string("kestrun ") + KESTRUN_VERSION + "\n";
  const struct {
    std::vector<std::string> arguments;
    bool answered;
    std::string printed;
  } cases[] = {
      {{"--version"}, true, version},
      {{"--help"}, true, "Usage: kestrun [MOD]\n"},
      {{"-h", "mod"}, true, "Usage: kestrun [MOD]\n"},
      {{}, false, ""},
      {{"mod", "--version"}, false, ""},
      {{"-version"}, false, ""},
  };
  for (const auto& c : cases) {
    // The case without arguments needs its own label, as front() on an empty vector is undefined.
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments.front());
    std::ostringstream out;
    EXPECT_EQ(common::AnswerHelpOrVersion(c.arguments, "kestrun", "Usage: kestrun [MOD]\n", out), c.answered);
    EXPECT_EQ(out.str(), c.printed);
  }
}

} // namespace
