#include "common/HostPath.h"
#include "common/ModFolder.h"
#include "remover/cli/UnweaveCli.h"

#include <iostream>

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Without --program-folder: the mod beside the executable or in the working folder, else the working
  // folder, never the folder an installed unweave-cli lies in.
  const std::string defaultProgramFolder =
      common::CommandLineModFolder(common::ProgramFolderOf(argc > 0 ? argv[0] : nullptr), "uninstall").string();
  return unweave::RunUnweaveCli(args, std::cout, std::cerr, defaultProgramFolder);
}
