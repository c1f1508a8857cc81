#pragma once

#include <ostream>

namespace kestrun::cli {

// What every subcommand writes to and where it leaves its exit status.
struct CommandContext {
  std::ostream& out;
  std::ostream& err;
  int status = 0;
};

} // namespace kestrun::cli
