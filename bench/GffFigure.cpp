// Figure 3: load, 1,000 SetFieldValue calls and save on a GFF file of 50,000 fields, against one
// load and save.

#include "bench/Figures.h"

#include "common/AtomicFile.h"
#include "patcher/formats/UGFFHandler.h"
#include "tests/support/GffBuilder.h"

namespace benchfig {

namespace {

constexpr int kElements = 5000; // ten fields each
constexpr int kChanges = 1000;

std::string LargeGff() {
  std::mt19937 random(4);
  testsupport::GffBuilder gff("UTI ");
  gff.Root().ExoString("Tag", "big_store");
  testsupport::GffList& items = gff.Root().List("ItemList");
  for (int i = 0; i < kElements; ++i) {
    testsupport::GffStruct& item = items.Add(static_cast<uint32_t>(i));
    item.ResRef("InventoryRes", "it_" + std::to_string(random() % 500))
        .Int("Repos_PosX", static_cast<int32_t>(random() % 20))
        .Int("Repos_PosY", static_cast<int32_t>(random() % 20))
        .Word("StackSize", static_cast<uint16_t>(1 + random() % 10))
        .Byte("Dropable", static_cast<uint8_t>(random() % 2))
        .Float("Weight", static_cast<float>(random() % 100) / 10.0f)
        .ExoString("Comment", Sentence(random, 2, 10))
        .LocString("LocName", random() % 50000, {{0, Sentence(random, 1, 4)}});
    item.Struct("Props").Dword("Cost", random() % 5000);
  }
  return gff.Bytes();
}

} // namespace

void GffFigure() {
  ScratchFolder root("gff");
  const fs::path file = root.Path() / "store.uti";
  const std::string bytes = LargeGff();
  auto fresh = [&] { common::AtomicFile::WriteWholeFile(file, bytes); };
  std::mt19937 random(5);
  std::vector<std::pair<std::string, std::string>> changes;
  const char* const labels[] = {"Repos_PosX", "StackSize", "Comment", "Props\\Cost", "InventoryRes", "Weight"};
  for (int i = 0; i < kChanges; ++i) {
    const std::string label = labels[random() % std::size(labels)];
    changes.emplace_back("ItemList\\" + std::to_string(random() % kElements) + "\\" + label,
                         std::to_string(random() % 100));
  }

  int fields = 0;
  const double ours = MedianMs(fresh, [&] {
    kestrun::TGFFFileHandler gff;
    gff.LoadFromFile(file);
    for (const auto& [path, value] : changes) gff.SetFieldValue(path, value);
    gff.SaveToFile(file);
    fields = static_cast<int>(gff.Fields().size());
  });
  const double loadSave = MedianMs(fresh, [&] {
    kestrun::TGFFFileHandler gff;
    gff.LoadFromFile(file);
    gff.SaveToFile(file);
  });
  Report("gff-set-fields", ours, loadSave, 2.0, std::to_string(fields) + " fields");
}

} // namespace benchfig
