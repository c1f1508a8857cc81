// Feeds the fuzz targets' seeds and every input kept in tests/fuzz-regressions/<target>/ through the
// same code the fuzzer runs, so a finding stays fixed in the normal (sanitizer) test run.
#include "fuzz/targets/FuzzTargets.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRegressions = KESTRUN_FUZZ_REGRESSIONS;

// Files that describe a folder rather than hold an input.
bool IsInput(const fs::path& file) { return file.filename() != "README.md" && file.filename() != ".gitkeep"; }

std::vector<fs::path> InputsIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && IsInput(entry.path())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void Feed(const fuzz::FuzzTarget& target, const std::string& name, const std::string& bytes) {
  try {
    target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  } catch (const std::exception& e) {
    ADD_FAILURE() << name << ": " << e.what();
  } catch (...) {
    ADD_FAILURE() << name << ": an exception that is no std::exception";
  }
}

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const fuzz::FuzzTarget& target : fuzz::FuzzTargets()) names.emplace_back(target.name);
  return names;
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {
protected:
  const fuzz::FuzzTarget& Target() const { return *fuzz::FindFuzzTarget(GetParam()); }
};

TEST_P(FuzzReplay, SeedsPass) {
  const std::vector<fuzz::Seed> seeds = fuzz::SeedsFor(GetParam());
  EXPECT_FALSE(seeds.empty());
  for (const fuzz::Seed& seed : seeds) Feed(Target(), seed.name, seed.bytes);
}

TEST_P(FuzzReplay, RegressionInputsPass) {
  for (const fs::path& file : InputsIn(kRegressions / GetParam())) {
    Feed(Target(), file.string(), testsupport::ReadFileBytes(file));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(TargetNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

// An input put in a misspelt folder would never be replayed.
TEST(FuzzRegressions, EveryFolderIsATarget) {
  ASSERT_TRUE(fs::is_directory(kRegressions));
  for (const fs::directory_entry& entry : fs::directory_iterator(kRegressions)) {
    if (entry.is_directory()) {
      EXPECT_NE(fuzz::FindFuzzTarget(entry.path().filename().string()), nullptr) << entry.path();
    } else {
      EXPECT_FALSE(IsInput(entry.path())) << entry.path() << " lies outside a target's folder";
    }
  }
}

} // namespace
