// Figure 3: load, 1,000 SetFieldValue calls and save on a GFF file of 50,000 fields, against one
// load and save; and load, 2,000 added fields and save on the same file.

#include "bench/Figures.h"

#include "common/AtomicFile.h"
#include "patcher/formats/UGFFHandler.h"
#include "tests/support/GffBuilder.h"

#include <functional>
#include <stdexcept>

namespace benchfig {

namespace {

constexpr int kElements = 5000; // ten fields each
constexpr int kChanges = 1000;
constexpr int kNewElements = 100; // five added fields each, one of them a struct
// The new elements account for 100 x 5 = 500 of these; the other 1,500 go to elements already in
// the file.
constexpr int kAddedFields = 2000;

// The seed is fixed, so both figures work on the same bytes.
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
    // Props and the Cost inside it are the ninth and tenth field of the element, and give the
    // changes a path one level deeper.
    item.Struct("Props").Dword("Cost", random() % 5000);
  }
  return gff.Bytes();
}

// The median time of loading the file, `change` (nothing for the reference) and saving it; the
// file is written afresh before each repetition.
double LoadChangeSaveMs(const fs::path& file, const std::string& bytes,
                        const std::function<void(kestrun::TGFFFileHandler&)>& change) {
  // The body saves over the file, so without this rewrite a repetition would load the changes of
  // the one before it. A new handler in each repetition keeps the load complete as well.
  return MedianMs([&] { common::AtomicFile::WriteWholeFile(file, bytes); },
                  [&] {
                    kestrun::TGFFFileHandler gff;
                    gff.LoadFromFile(file);
                    if (change) change(gff);
                    gff.SaveToFile(file);
                  });
}

// The additions an instruction file of a large mod makes: new elements filled with fields, and
// fields added to existing elements and to the structs inside them.
int AddFields(kestrun::TGFFFileHandler& gff) {
  using namespace kestrun;
  int added = 0;
  // Stops the whole figure at an addition that is refused, so the time does not stand for less
  // work than reported. The returned path lets a new struct serve as parent of the next field.
  auto add = [&](TGFFNewField field) {
    const TGFFAddResult result = gff.AddField(field);
    if (!result.Done()) throw std::runtime_error("gff-add-fields: " + result.Message);
    ++added;
    return result.Path;
  };
  for (int n = 0; n < kNewElements; ++n) {
    const std::string item = gff.AddListElement("ItemList", std::to_string(n)).Path;
    add({.ParentPath = item, .Label = "InventoryRes", .Type = gftCResRef, .Value = "new_" + std::to_string(n)});
    add({.ParentPath = item, .Label = "Repos_PosX", .Type = gftInt, .Value = std::to_string(n % 20)});
    add({.ParentPath = item,
         .Label = "LocName",
         .Type = gftCExoLocString,
         .Value = "-1",
         .Texts = {{0, "New item " + std::to_string(n)}}});
    const std::string props = add({.ParentPath = item, .Label = "Props", .Type = gftStruct, .Value = "0"});
    add({.ParentPath = props, .Label = "Cost", .Type = gftDword, .Value = std::to_string(n * 10)});
  }
  // Steps of 7 spread the additions over the list: 0, 7, 14 up to 4998, then 5005 % 5000 = 5. As 7
  // and 5,000 share no factor, no element comes up twice within 5,000 steps, and 1,500 are enough,
  // so this loop adds no label twice to one struct.
  for (int i = 0; added < kAddedFields; i = (i + 7) % kElements) {
    const std::string item = "ItemList\\" + std::to_string(i);
    if (i % 2 == 0) {
      add({.ParentPath = item, .Label = "Charges", .Type = gftByte, .Value = std::to_string(i % 50)});
    } else {
      add({.ParentPath = item + "\\Props",
           .Label = "Note",
           .Type = gftCExoString,
           .Value = "note " + std::to_string(i)});
    }
  }
  return added;
}

} // namespace

void GffFigure() {
  ScratchFolder root("gff");
  const fs::path file = root.Path() / "store.uti";
  const std::string bytes = LargeGff();
  std::mt19937 random(5);
  std::vector<std::pair<std::string, std::string>> changes;
  const char* const labels[] = {"Repos_PosX", "StackSize", "Comment", "Props\\Cost", "InventoryRes", "Weight"};
  // The list of changes is made before the clock runs and is the same for each repetition. A path
  // looks like ItemList\42\Props\Cost, and the values are the digits of 0 to 99, which read as
  // numbers as well as text.
  for (int i = 0; i < kChanges; ++i) {
    const std::string label = labels[random() % std::size(labels)];
    changes.emplace_back("ItemList\\" + std::to_string(random() % kElements) + "\\" + label,
                         std::to_string(random() % 100));
  }

  int fields = 0;
  const double ours = LoadChangeSaveMs(file, bytes, [&](kestrun::TGFFFileHandler& gff) {
    for (const auto& [path, value] : changes) gff.SetFieldValue(path, value);
    // Taken here because the handler exists only inside the timed body; the count is of the file
    // after the changes.
    fields = static_cast<int>(gff.Fields().size());
  });
  const double loadSave = LoadChangeSaveMs(file, bytes, nullptr);
  Report("gff-set-fields", ours, loadSave, 2.0, std::to_string(fields) + " fields");
}

void GffAddFigure() {
  ScratchFolder root("gff-add");
  const fs::path file = root.Path() / "store.uti";
  const std::string bytes = LargeGff();
  int added = 0;
  // Each repetition starts from the original file and so adds the same 2,000 fields; `added` keeps
  // the count of the last one.
  const double ours = LoadChangeSaveMs(file, bytes, [&](kestrun::TGFFFileHandler& gff) { added = AddFields(gff); });
  const double loadSave = LoadChangeSaveMs(file, bytes, nullptr);
  Report("gff-add-fields", ours, loadSave, 3.0, std::to_string(added) + " fields added");
}

} // namespace benchfig
