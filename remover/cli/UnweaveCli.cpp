/*
 * Turns the argument list into a run of one of two subcommands and hands back its exit status. The
 * option library fills local variables while it parses, so defaults are put in them beforehand and
 * they are read only after parsing succeeded. For a removal, the collected values are then
 * completed: the answer list is split, folders are made absolute, and it is settled whether the
 * output goes to a terminal. The work itself lies in RemoveCommand and UsageDocCommand, whose
 * return value passes through unchanged.
 */
#include "remover/cli/UnweaveCli.h"

#include "common/HostPath.h"
#include "remover/app/Common.h"
#include "remover/cli/ExitStatus.h"
#include "remover/cli/RemoveCommand.h"
#include "remover/cli/UsageDocCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace unweave {

namespace {

// Cuts at every comma and keeps each piece as it stands, spaces and empty pieces included:
// "Yes,,2" gives "Yes", "" and "2", and "Yes," gives "Yes" and "". There is no escape for a comma,
// so a button whose caption contains one has to be answered by its index.
std::vector<std::string> SplitAnswers(const std::string& list) {
  std::vector<std::string> answers;
  // Without this an empty list would give one empty answer, which would be offered to the first
  // question, instead of no answers at all.
  if (list.empty()) return answers;
  size_t start = 0;
  for (size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
    answers.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  // The piece after the last comma, or the whole text when there is no comma; the loop pushes only
  // pieces that a comma ends.
  answers.push_back(list.substr(start));
  return answers;
}

} // namespace

int RunUnweaveCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& defaultProgramFolder) {
  CLI::App app{"Removes a mod from a game folder as its uninstall instructions say, without a window."};
  app.name("unweave-cli");
  common::UseHelpLayout(app);
  app.set_version_flag("--version", "unweave-cli " + VersionText());
  app.require_subcommand(1);
  // The statuses of both subcommands together, each text naming the subcommand it belongs to. The
  // subcommands' own footers below repeat them, so a new or changed status has to be entered in
  // both places.
  app.footer(common::ExitStatusFooter({{kExitClean, "done: report written, no errors and nothing missing"},
                                       {kExitFilesNotFound, "remove: report written, files not found"},
                                       {kExitErrors, "remove: report written with errors"},
                                       {kExitNoReport,
                                        "remove: ended without a report, nothing changed; usage-doc: "
                                        "the document could not be written"},
                                       {kExitBrokenInstructions, "remove: the instruction file is broken"},
                                       {kExitEndedAfterRemovalBegan,
                                        "remove: the removal had begun, then ended without "
                                        "a report"},
                                       {kExitUnanswered, "remove: a question was left without an answer"},
                                       {kExitFolderInUse,
                                        "remove: refused, Kestrun or another removal is working in the program "
                                        "folder or the game folder; nothing changed"},
                                       {kExitUsage, "bad usage"}}) +
             "\nEach subcommand's --help tells its own.");

  // The options below are bound to these variables by reference and written during parsing, so
  // they must live until then. A variable whose option is not given keeps the value it has here,
  // which is how the default program folder comes through.
  TRemoveOptions remove;
  remove.ProgramFolder = defaultProgramFolder;
  std::string answers;
  std::string gameFolder;
  CLI::App* removeCommand = app.add_subcommand("remove", "Run the removal as the window's remove button does.");
  removeCommand->add_option("--program-folder", remove.ProgramFolder,
                            "Folder holding \"uninstall\" and \"backup\" (default: the program's folder when it holds "
                            "\"uninstall\", else the working folder)");
  removeCommand->add_option("--wine-prefix", remove.WinePrefix,
                            "Wine prefix whose registry names the game folder (default: $WINEPREFIX, else ~/.wine)");
  // A vector option would otherwise go on taking the words that follow it. With one value for each
  // use and all uses kept, "--steam-folder a --steam-folder b" gives the list a, b; --pick below
  // works the same way.
  removeCommand
      ->add_option("--steam-folder", remove.SteamFolders,
                   "A Steam client's folder whose libraries are looked in when the registry names no game folder "
                   "(repeatable; default: ~/.steam/steam, ~/.local/share/Steam and the Flatpak client's)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  removeCommand->add_option("--game-folder", gameFolder,
                            "The game folder: the answer to the folder picker, which is then always asked (neither "
                            "the registry nor Steam is read)");
  removeCommand->add_option("--answers", answers,
                            "Comma-separated answers to the questions in order: a button caption without \"&\" "
                            "(any case) or a 0-based button index");
  removeCommand->add_option("--pick", remove.Answers.Picks, "Answer to the next open-file dialog (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  removeCommand->add_flag("--open", remove.Answers.OpenDocuments, "Open the report with the desktop's program");
  common::AddOutputOptions(*removeCommand, remove.Output);
  removeCommand->footer(
      common::ExitStatusFooter({{kExitClean, "report written, no errors and nothing missing"},
                                {kExitFilesNotFound, "report written, files not found"},
                                {kExitErrors, "report written with errors"},
                                {kExitNoReport, "ended without a report, nothing changed"},
                                {kExitBrokenInstructions, "the instruction file is broken"},
                                {kExitEndedAfterRemovalBegan,
                                 "the removal had begun, then ended without a report (files may have been changed)"},
                                {kExitUnanswered, "a question was left without an answer"},
                                {kExitFolderInUse,
                                 "refused: Kestrun or another removal is working in the program folder or the game "
                                 "folder; nothing changed"},
                                {kExitUsage, "bad usage"}}));

  // A copy of its own, because each subcommand has its own --program-folder and one must not write
  // into the other's variable.
  std::string usageFolder = defaultProgramFolder;
  CLI::App* usageCommand = app.add_subcommand("usage-doc", "Write the mod authors' usage document.");
  usageCommand->add_option(
      "--program-folder", usageFolder,
      "Folder whose \"uninstall\" folder receives the document (default: the program's folder when it "
      "holds \"uninstall\", else the working folder)");
  usageCommand->footer(common::ExitStatusFooter({{kExitClean, "the document was written"},
                                                 {kExitNoReport, "it could not be written"},
                                                 {kExitUsage, "bad usage"}}));

  // A status here ends the run before either command starts. Past this point exactly one
  // subcommand was parsed, as require_subcommand(1) demands, so whatever is not "remove" below is
  // "usage-doc".
  if (const std::optional<int> status = common::ParseCommandLine(app, args, out, err)) return *status;

  if (removeCommand->parsed()) {
    remove.Answers.Answers = SplitAnswers(answers);
    // Made absolute first: "." and ".." would reach the report and the display of every path.
    remove.ProgramFolder = common::AbsolutePath(remove.ProgramFolder).string();
    // The presence of the option decides, not its text: GameFolder stays unset without it, and an
    // unset folder means a cancelled picker, which differs from an answer.
    if (removeCommand->count("--game-folder") > 0)
      remove.Answers.GameFolder = common::AbsolutePath(gameFolder).string();
    // Comparing the addresses keeps a caller's own stream from being taken for a terminal merely
    // because the process's standard output is one.
    remove.OutputIsTerminal = &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
    return RemoveCommand(remove, out, err);
  }
  return UsageDocCommand(usageFolder, out, err);
}

} // namespace unweave
