#include "patcher/formats/ErfChanges.h"

#include "tests/support/ErfBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrun::TERFFile;
using testsupport::ErfBuilder;

constexpr uint16_t kUtc = 2027;
constexpr uint16_t kUtp = 2044;

// A difference as "before>after", each side "resref.type:bytes" or "-".
std::string Shown(const kestrun::TResourceDifference& difference) {
  const auto side = [](const kestrun::TERFResource* resource) {
    if (resource == nullptr) return std::string("-");
    return std::string(resource->ResRef()) + "." + std::to_string(resource->type) + ":" +
           std::string(resource->data.View());
  };
  return side(difference.before) + ">" + side(difference.after);
}

// The resources an archive's new form adds or holds with other bytes come in its order, then those it
// lost in the old form's order; a ResRef is matched in any letter case, a type tells two resources apart.
TEST(ErfChanges, DifferingResourcesAreMatchedByKeyInTheArchivesOrder) {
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
                          .Add("keeper", kUtp, "a placeable of the same name")
                          .Add("KEEPER", kUtc, "armed keeper")
                          .Build());
  std::vector<std::string> shown;
  for (const kestrun::TResourceDifference& difference : kestrun::DifferingResources(before, after)) {
    shown.push_back(Shown(difference));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"->shrine.2044:shrine", "->keeper.2044:a placeable of the same name",
                                             "Keeper.2027:keeper>KEEPER.2027:armed keeper", "zeal.2027:zeal>-",
                                             "guard.2027:guard>-"}));
  EXPECT_TRUE(kestrun::DifferingResources(after, after).empty());
}

} // namespace
