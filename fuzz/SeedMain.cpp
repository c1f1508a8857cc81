// fuzz_seeds FOLDER: writes every target's seeds into FOLDER/<target>/, replacing the ones there.
// fuzz_seeds --list: prints the targets' names, one per line.
#include "fuzz/targets/FuzzTargets.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

namespace fs = std::filesystem;

// Returns false only for a failed write; the folder calls throw instead, and main turns both into
// exit status 1.
bool WriteSeeds(const fs::path& folder) {
  for (const fuzz::FuzzTarget& target : fuzz::FuzzTargets()) {
    const fs::path dir = folder / std::string(target.name);
    // Clearing the folder first keeps a renamed or dropped seed from lingering, but it also
    // deletes anything else stored there.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const fuzz::Seed& seed : fuzz::SeedsFor(target.name)) {
      std::ofstream out(dir / seed.name, std::ios::binary);
      out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
      // The stream buffers, so a full disk may only show at the flush. A file that could not be
      // opened ends up here too, because its stream is already in a failed state.
      if (!out.flush()) {
        std::cerr << "cannot write " << (dir / seed.name).string() << '\n';
        return false;
      }
    }
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds FOLDER | --list\n";
    return 64;
  }
  if (std::string_view(argv[1]) == "--list") {
    for (const fuzz::FuzzTarget& target : fuzz::FuzzTargets()) std::cout << target.name << '\n';
    return 0;
  }
  try {
    return WriteSeeds(argv[1]) ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
