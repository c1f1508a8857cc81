#include "common/HostPath.h"
#include "remover/cli/UnweaveCli.h"

#include <iostream>

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return unweave::RunUnweaveCli(args, std::cout, std::cerr, common::ProgramFolderOf(argc > 0 ? argv[0] : nullptr));
}
