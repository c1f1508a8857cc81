/*
 * Times a piece of work against a reference, prints the resulting ratio, and makes the seeded
 * texts and talk tables that the figures run on. The random values come from generators with a
 * given seed, so equal arguments give equal tables. AppendTalkTable depends on that: it generates
 * the game's entries again from their count and seed instead of reading a finished table.
 */
#include "bench/Figures.h"

#include "tests/support/TlkBuilder.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace benchfig {

namespace {

const char* const kWords[] = {"the",   "blade", "of",    "tide",   "you",   "must",  "find",   "a",     "way",
                              "north", "where", "old",   "ships",  "rest",  "gold",  "sword",  "guard", "river",
                              "stone", "light", "dark",  "keeper", "song",  "night", "return", "with",  "hope",
                              "ask",   "me",    "again", "later",  "never", "help",  "them",   "and",   "bring"};

// The order of the random draws decides the result, so an added or moved draw changes the tables
// made from a given seed.
std::vector<testsupport::TlkEntry> GameEntries(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<testsupport::TlkEntry> entries(static_cast<size_t>(count));
  for (auto& entry : entries) {
    entry.text = Sentence(random, 1, 40);
    entry.flags = 1;
    if (random() % 10 < 3) {
      entry.flags = 7;
      entry.soundResRef = "vo_" + std::to_string(random() % 100000);
      entry.soundLength = static_cast<float>(random() % 1000) / 100.0f;
    }
  }
  return entries;
}

} // namespace

double MedianMs(const std::function<void()>& setup, const std::function<void()>& body, int repetitions) {
  std::vector<double> times;
  // One untimed round first, so that neither side pays for first touches of memory and files.
  for (int i = -1; i < repetitions; ++i) {
    if (setup) setup();
    const auto start = std::chrono::steady_clock::now();
    body();
    if (i < 0) continue;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // With five repetitions the sorted times have indexes 0 to 4 and index 2 is taken; an even
  // number gives the upper of the two middle times. `repetitions` must be at least 1.
  return times[times.size() / 2];
}

void Report(const std::string& name, double oursMs, double referenceMs, double maxRatio, const std::string& note) {
  const double ratio = oursMs / referenceMs;
  std::printf("%s: ratio %.3g (ours %.1f ms, reference %.1f ms%s%s) target <= %g: %s\n", name.c_str(), ratio, oursMs,
              referenceMs, note.empty() ? "" : ", ", note.c_str(), maxRatio, ratio <= maxRatio ? "met" : "MISSED");
  std::fflush(stdout);
}

ScratchFolder::ScratchFolder(const std::string& name)
    : path_(fs::temp_directory_path() / ("kestrun-figures-" + std::to_string(::getpid()) + "-" + name)) {
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

std::string Sentence(std::mt19937& random, int minWords, int maxWords) {
  // Both ends count: 2 and 10 give a remainder from 0 to 8 and so 2 to 10 words.
  const int words = minWords + static_cast<int>(random() % static_cast<uint32_t>(maxWords - minWords + 1));
  std::string text;
  for (int i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    text += kWords[random() % std::size(kWords)];
  }
  return text + " (" + std::to_string(random() % 1000000) + ").";
}

std::string GameTalkTable(int count, uint32_t seed) {
  testsupport::TlkBuilder builder;
  for (auto& entry : GameEntries(count, seed)) builder.Add(std::move(entry));
  return builder.Build();
}

std::string AppendTalkTable(int count, int gameCount, uint32_t gameSeed, uint32_t seed) {
  const std::vector<testsupport::TlkEntry> game = GameEntries(gameCount, gameSeed);
  std::vector<testsupport::TlkEntry> fresh = GameEntries(count, seed);
  std::mt19937 random(seed ^ 0x5bd1e995u);
  testsupport::TlkBuilder builder;
  for (int i = 0; i < count; ++i) {
    if (i % 4 == 0) {
      // Copied, not moved, because the same game entry can be drawn more than once. Of 3,000
      // entries, 750 come from here.
      builder.Add(game[random() % game.size()]);
    } else {
      builder.Add(std::move(fresh[static_cast<size_t>(i)]));
    }
  }
  return builder.Build();
}

} // namespace benchfig
