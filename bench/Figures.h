#pragma once

#include "bench/BenchDialogs.h"
#include "patcher/engine/PatcherUi.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace benchfig {

namespace fs = std::filesystem;

// Repetitions of every timed part; the median is reported, so one slow run on the shared machine
// does not decide a figure.
inline constexpr int kRepetitions = 5;

// The median wall time in milliseconds of `body`, each repetition preceded by the untimed `setup`.
double MedianMs(const std::function<void()>& setup, const std::function<void()>& body, int repetitions = kRepetitions);

// Prints "name: ratio R (ours X ms, reference Y ms[, note])" and whether the ratio is within
// `maxRatio`.
void Report(const std::string& name, double oursMs, double referenceMs, double maxRatio, const std::string& note = {});

// An empty folder below the temporary folder, removed when the object goes.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const noexcept { return path_; }

private:
  fs::path path_;
};

// A log view that keeps the lines in memory: the run without a window.
class MemoryLogView : public kestrun::TLogView {
public:
  void Clear() override { lines_.clear(); }
  void AppendLine(const kestrun::TLogLine& line) override { lines_.push_back(line); }
  void ProcessEvents() override {}
  size_t Count() const noexcept { return lines_.size(); }

private:
  std::vector<kestrun::TLogLine> lines_;
};

// Seeded text made of words, `minWords` to `maxWords` long.
std::string Sentence(std::mt19937& random, int minWords, int maxWords);

// A talk table of `count` seeded entries (texts, some with sound names and lengths).
std::string GameTalkTable(int count, uint32_t seed);
// A talk table of `count` entries, a quarter of them identical to entries of `game` (`gameCount`
// entries generated from `gameSeed`), the rest new.
std::string AppendTalkTable(int count, int gameCount, uint32_t gameSeed, uint32_t seed);

// The figures, in the order bench.sh prints them.
void TlkAppendFigures();
void ProcessTlkAppendFigure(const std::string& cliPath);
void TwoDASaveFigures();
void GffFigure();
void GffAddFigure();
void InstallFigure(const std::string& cliPath);
void InstallArchiveFigure(const std::string& cliPath);
void LogViewFigure();

} // namespace benchfig
