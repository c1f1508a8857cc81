#include "remover/cli/UnweaveCli.h"

#include "remover/app/Common.h"
#include "remover/cli/ExitStatus.h"
#include "remover/cli/RemoveCommand.h"
#include "remover/cli/UsageDocCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace unweave {

namespace {

std::vector<std::string> SplitAnswers(const std::string& list) {
  std::vector<std::string> answers;
  if (list.empty()) return answers;
  size_t start = 0;
  for (size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
    answers.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  answers.push_back(list.substr(start));
  return answers;
}

} // namespace

int RunUnweaveCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& defaultProgramFolder) {
  CLI::App app{"Removes a mod from a game folder as its uninstall instructions say, without a window."};
  app.name("unweave-cli");
  app.set_version_flag("--version", "unweave-cli " + VersionText());
  app.require_subcommand(1);

  TRemoveOptions remove;
  remove.ProgramFolder = defaultProgramFolder;
  std::string answers;
  std::string gameFolder;
  CLI::App* removeCommand = app.add_subcommand("remove", "Run the removal as the window's remove button does.");
  removeCommand->add_option("--program-folder", remove.ProgramFolder,
                            "Folder holding \"uninstall\" and \"backup\" (default: the program's folder)");
  removeCommand->add_option("--wine-prefix", remove.WinePrefix,
                            "Wine prefix whose registry names the game folder (default: $WINEPREFIX, else ~/.wine)");
  removeCommand->add_option("--game-folder", gameFolder, "Answer to the game-folder picker");
  removeCommand->add_option("--answers", answers,
                            "Comma-separated answers to the questions in order: a button caption without \"&\" "
                            "(any case) or a 0-based button index");
  removeCommand->add_option("--pick", remove.Answers.Picks, "Answer to the next open-file dialog (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  removeCommand->add_flag("--open", remove.Answers.OpenDocuments, "Open the report with the desktop's program");

  std::string usageFolder = defaultProgramFolder;
  CLI::App* usageCommand = app.add_subcommand("usage-doc", "Write the mod authors' usage document.");
  usageCommand->add_option("--program-folder", usageFolder,
                           "Folder whose \"uninstall\" folder receives the document (default: the program's folder)");

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& failure) {
    const int status = app.exit(failure, out, err);
    return status == 0 ? kExitClean : kExitUsage;
  }

  if (removeCommand->parsed()) {
    remove.Answers.Answers = SplitAnswers(answers);
    if (removeCommand->count("--game-folder") > 0) remove.Answers.GameFolder = gameFolder;
    return RemoveCommand(remove, out, err);
  }
  return UsageDocCommand(usageFolder, out, err);
}

} // namespace unweave
