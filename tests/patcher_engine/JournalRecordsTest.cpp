#include "patcher/engine/JournalRecords.h"

#include "common/Sha256.h"
#include "tests/support/ErfBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrun {
namespace {

using testsupport::ErfBuilder;

constexpr uint16_t kUtc = 2027;
constexpr uint16_t kUtp = 2044;

// An archive's resource records list those the archive keeps (added or replaced), then those it lost,
// each by ResRef in any letter case and type, whatever order the archive holds them in; a replaced
// resource is named as the archive held it before.
TEST(JournalRecords, AnArchivesResourcesAreRecordedByKeyTheKeptOnesFirst) {
  TERFFile before;
  before.LoadFromBytes(ErfBuilder()
                           .Add("zeal", kUtc, "zeal")
                           .Add("Keeper", kUtc, "keeper")
                           .Add("same", kUtc, "same")
                           .Add("guard", kUtc, "guard")
                           .Build());
  TERFFile after;
  after.LoadFromBytes(ErfBuilder()
                          .Add("shrine", kUtp, "shrine")
                          .Add("same", kUtc, "same")
                          .Add("KEEPER", kUtc, "armed keeper")
                          .Add("alpha", kUtp, "alpha")
                          .Build());
  std::vector<std::string> records;
  for (const TJournalChange& change : journal::ResourceChanges("modules/harbor.mod", "archive state", before, after)) {
    records.push_back(journal::ResourceRecord(change));
  }
  const auto state = [](const std::string& bytes) { return common::Sha256::Of(bytes); };
  const std::string absent(kAbsentState);
  EXPECT_EQ(
      records,
      (std::vector<std::string>{
          journal::Record({"resource", "modules/harbor.mod", "alpha", "2044", "archive state", absent, state("alpha")}),
          journal::Record({"resource", "modules/harbor.mod", "Keeper", "2027", "archive state", state("keeper"),
                           state("armed keeper")}),
          journal::Record(
              {"resource", "modules/harbor.mod", "shrine", "2044", "archive state", absent, state("shrine")}),
          journal::Record({"resource", "modules/harbor.mod", "guard", "2027", "archive state", state("guard"), absent}),
          journal::Record({"resource", "modules/harbor.mod", "zeal", "2027", "archive state", state("zeal"), absent}),
      }));
}

} // namespace
} // namespace kestrun
