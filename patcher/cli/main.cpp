#include "patcher/cli/KestrunCli.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A reader that closes the output (`kestrun-cli install | head`) must not end an install half way:
  // the writes fail instead, and the run goes on to its end and saves its log.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  return kestrun::cli::RunKestrunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
