#pragma once

// What the install command's tests share: the program run on a mod in "prog/kestrundata" and a game in
// "game", as a script or a mod manager would run it, and its printed lines.

#include "tests/support/SavedTables.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace installtest {

namespace fs = std::filesystem;
using testsupport::TextsOf;
using testsupport::TlkBuilder;

struct CliRun {
  int status = -1;
  std::vector<std::string> out; // the printed lines
  std::string err;
};

inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline bool IsLogLine(const std::string& line) { return line.rfind(" [", 0) == 0; }

// A mod in "prog/kestrundata" and a game in "game", built fresh for each test; the binary is run on
// them as a script or a mod manager would.
class InstallCommandTest : public testsupport::TempFolderTest {
protected:
  std::string Prog() const { return tmp.Text() + "prog"; }
  std::string Game() const { return tmp.Text() + "game"; }

  void MakeMod(const std::string& ini) const {
    tmp.Write("prog/kestrundata/changes.ini", ini);
    tmp.Write("prog/kestrundata/info.rtf", "{\\rtf1 A small mod.}");
    tmp.Write("prog/kestrundata/append.tlk", TlkBuilder().Add("Brand new line").Add("Old line").Build());
    tmp.Write("game/dialog.tlk", OriginalTable());
  }
  static std::string OriginalTable() { return TlkBuilder().Add("Old line").Add("Another").Build(); }

  CliRun Cli(const std::vector<std::string>& args) const {
    std::string command = Quoted(KESTRUN_CLI_PATH);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    const std::string outFile = tmp.Text() + "stdout.txt";
    const std::string errFile = tmp.Text() + "stderr.txt";
    command += " < /dev/null > " + Quoted(outFile) + " 2> " + Quoted(errFile);
    const int raw = std::system(command.c_str());
    CliRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = LinesOf(tmp.Read("stdout.txt"));
    run.err = tmp.Read("stderr.txt");
    return run;
  }

  static std::vector<std::string> LogLines(const CliRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.out) {
      if (IsLogLine(line)) lines.push_back(line);
    }
    return lines;
  }
};

// An installer-mode mod with two strings; `settings` adds to its [Settings].
inline std::string InstallerMod(const std::string& settings = "") {
  return "[Settings]\nFileExists=1\nInstallerMode=1\nLogLevel=4\n" + settings + "[TLKList]\nStrRef1=0\nStrRef2=1\n";
}

} // namespace installtest
