#pragma once

#include "bench/Figures.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace benchfig {

// The median wall time and the largest peak resident size of a program run as a whole process.
struct ProcessFigure {
  double medianMs = 0;
  uint64_t peakBytes = 0;
};

// Forks the process that starts the measured programs. Called first thing in main, while this process
// is small: a started program's peak resident size counts the memory of the process it was started
// from, so they are started from this small copy.
void StartProcessStarter();

// Runs `argv` (output discarded) and returns its exit status; its peak resident size is raised into
// `peakBytes`. Throws when it cannot be started.
int RunProcess(const std::vector<std::string>& argv, uint64_t& peakBytes);

// A whole run and the floor it is measured against: every file the run reads is read, and every file it
// reads or writes is copied as a new file into a folder emptied before each round, with one sync per
// copy (the durability the run's own writes pay).
struct ProcessAgainstFloor {
  ProcessFigure run;
  double floorMs = 0;
};

// Prints the process figure's ratio against its floor, then its peak resident size against the bound
// of twice the largest file the run edits plus a fixed amount.
void ReportProcess(const std::string& name, const ProcessFigure& run, double floorMs, double maxRatio,
                   uint64_t largestEditedBytes, const std::string& note);

// The folders of an install figure: the mod's program folder, the pristine game every timed run
// starts from, the game it installs into, and where the reference copies go.
class InstallFolders {
public:
  InstallFolders(const std::string& name, const std::string& cliPath);

  void FreshGame() const;
  // One untimed install that must succeed; its output is shown when it does not.
  void CheckInstall(const std::string& what) const;
  // The install timed as a whole process, each run on a fresh game, and its floor for the files
  // `touched`, copied into `copies`. The two are timed in turns, a round of each after an untimed
  // one, so that a drift of the machine's speed (its disk above all) weighs on both alike.
  ProcessAgainstFloor MeasureInstall(const std::vector<fs::path>& touched) const;

private:
  ScratchFolder root_;

public:
  const fs::path prog;
  const fs::path pristine;
  const fs::path game;
  const fs::path copies;

private:
  std::vector<std::string> argv_;
};

} // namespace benchfig
