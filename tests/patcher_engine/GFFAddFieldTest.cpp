#include "patcher/formats/UERFFile.h"
#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/GffWalker.h"
#include "tests/support/TlkBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using enginetest::Debug;
using enginetest::EngineTest;
using enginetest::Error;
using enginetest::Install;
using enginetest::Warning;
using testsupport::GffBuilder;
using testsupport::GffList;
using testsupport::GffStruct;
using testsupport::TlkBuilder;
using testsupport::WalkSavedGff;

// The harbor keeper: a tag, hit points and an item list with one item. `more` adds to the item
// list, so a test can build the tree it expects after its additions.
std::string Keeper(const std::function<void(GffList& items)>& more = nullptr) {
  GffBuilder gff("UTC ");
  gff.Root().ExoString("Tag", "keeper").Int("Hp", 7);
  GffList& items = gff.Root().List("ItemList");
  items.Add(0).ResRef("InventoryRes", "sword");
  if (more) more(items);
  return gff.Bytes();
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class GFFAddFieldTest : public EngineTest {
protected:
  // An installer-mode run on a game folder with a two-entry talk table and the keeper in override.
  void Run(const std::string& lists, const std::string& keeper = Keeper()) {
    WriteGame("dialog.tlk", TlkBuilder().Add("A").Add("B").Build());
    WriteGame("override/k.utc", keeper);
    NewInstaller(lists).Run();
  }
  std::vector<std::string> SavedKeeper() const { return WalkSavedGff(tmp.Read("game/override/k.utc")); }
  // The shown lines from "Modifying GFF file k.utc..." up to the summary line.
  std::vector<std::string> KeeperLines() const { return ShownUpToSummary(Install("Modifying GFF file k.utc...")); }
  // Every file below the test's folder, relative to it, but the run's folder locks and install journal.
  std::vector<std::string> AllFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.Path())) {
      const bool journal = entry.path().string().find("/.kestrun/") != std::string::npos;
      if (entry.is_regular_file() && entry.path().filename() != ".kestrun.lock" && !journal)
        files.push_back(std::filesystem::relative(entry.path(), tmp.Path()).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

struct TypeCase {
  const char* fieldType; // as an instruction file may write it
  const char* shown;     // as the line shows it
  std::string value;     // the section's value keys
  std::string walked;    // the new field's line in the walk of the saved file
};

// One field of each type added to the root through an instruction file, the type named in any
// letter case and values given as tokens; the independent walk of the saved bytes shows each value
// laid out as its type lays it out.
TEST_F(GFFAddFieldTest, EachFieldTypeIsAddedWithItsValue) {
  const std::vector<TypeCase> cases = {
      {"byte", "Byte", "Value=255", "Byte\t0\tff000000"},
      {"CHAR", "Char", "Value=q", "Char\t1\t71000000"},
      {"Word", "Word", "Value=65535", "Word\t2\tffff0000"},
      {"Short", "Short", "Value=-32768", "Short\t3\t00800000"},
      {"dword", "DWORD", "Value=StrRef7", "DWORD\t4\t02000000"},
      {"Int", "Int", "Value=-2147483648", "Int\t5\t00000080"},
      {"DWORD64", "DWORD64", "Value=18446744073709551615", "DWORD64\t6\tffffffffffffffff"},
      {"Int64", "Int64", "Value=-9223372036854775808", "Int64\t7\t0000000000000080"},
      {"Float", "Float", "Value=1,5", "Float\t8\t0000c03f"},
      {"Double", "Double", "Value=-2.25", "Double\t9\t00000000000002c0"},
      {"ExoString", "ExoString", "Value=Hello there", "ExoString\t10\t0b00000048656c6c6f207468657265"},
      {"resref", "ResRef", "Value=Sword_01", "ResRef\t11\t0873776f72645f3031"},
      // A StrRef token and two languages.
      {"ExoLocString", "ExoLocString", "StrRef=StrRef7\nlang0=Hi\nlang3=Salut",
       "ExoLocString\t12\t1f000000020000000200000000000000020000004869030000000500000053616c7574"},
      {"Void", "Void", "Value=00 ff 7A", "Void\t13\t0300000000ff7a"},
      {"Struct", "Struct", "TypeId=7\nAddField0=inner", "Struct\tstruct\t7"},
      {"List", "List", "", "List\tlist\t0"},
      {"Orientation", "Orientation", "Value=0|0|0.5|1", "Orientation\t16\t00000000000000000000003f0000803f"},
      {"Position", "Position", "Value=1|2|3,5", "Position\t17\t0000803f0000004000006040"},
  };
  std::string keys;
  std::string sections;
  std::vector<std::string> expected = {Install("Modifying GFF file k.utc...")};
  for (size_t i = 0; i < cases.size(); ++i) {
    const TypeCase& c = cases[i];
    keys += "AddField" + std::to_string(i) + "=f" + std::to_string(i) + "\n";
    sections += "[f" + std::to_string(i) + "]\nFieldType=" + c.fieldType + "\nLabel=" + c.shown + "\n" + c.value + "\n";
    expected.push_back(
        Debug("Added field \"" + std::string(c.shown) + "\" (" + c.shown + ") to the root struct in k.utc."));
    if (std::string(c.shown) == "Struct")
      expected.push_back(Debug("Added field \"Inner\" (Byte) to \"Struct\" in k.utc."));
  }
  WriteData("append.tlk", TlkBuilder().Add("New").Build());
  Run("[TLKList]\nStrRef7=0\n[GFFList]\nFile0=k.utc\n[k.utc]\n" + keys + sections +
      "[inner]\nFieldType=Byte\nLabel=Inner\nValue=1\n");

  const std::vector<std::string> walked = SavedKeeper();
  for (const TypeCase& c : cases) EXPECT_TRUE(Holds(walked, c.walked)) << c.walked << "\n" << Joined(walked);
  EXPECT_TRUE(Holds(walked, "Struct\\Inner\t0\t01000000"));
  expected.push_back(Install("Saving unaltered backup copy of k.utc file in " + Prog() + "backup/"));
  expected.push_back(Debug("Modified 19 fields in k.utc"));
  expected.push_back(Install("Finished updating GFF file k.utc"));
  EXPECT_EQ(KeeperLines(), expected);
  EXPECT_EQ(tmp.Read("prog/backup/k.utc"), Keeper());
}

// A new item: a struct added to the item list and filled by nested sections, three levels deep,
// parents implied by the enclosing sections. The saved tree is the one a file built with those
// fields from the start has.
TEST_F(GFFAddFieldTest, AStructAddedToAListIsFilledByNestedSectionsThreeLevelsDeep) {
  Run("[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=new_item\n"
      "[new_item]\nFieldType=Struct\nPath=ItemList\nLabel=\nTypeId=5\nAddField0=item_res\nAddField1=item_props\n"
      "[item_res]\nFieldType=ResRef\nLabel=InventoryRes\nValue=helm\n"
      "[item_props]\nFieldType=Struct\nLabel=Props\nTypeId=9\nAddField0=effects\n"
      "[effects]\nFieldType=List\nLabel=Effects\nAddField0=effect\n"
      "[effect]\nFieldType=Struct\nTypeId=3\nAddField0=power\nAddField1=effect_name\n"
      "[power]\nFieldType=Int\nLabel=Power\nValue=4\n"
      "[effect_name]\nFieldType=ExoLocString\nLabel=Name\nlang0=Glow\n");

  const std::string expected = Keeper([](GffList& items) {
    items.Add(5)
        .ResRef("InventoryRes", "helm")
        .Struct("Props", 9)
        .List("Effects")
        .Add(3)
        .Int("Power", 4)
        .LocString("Name", 0xFFFFFFFF, {{0, "Glow"}});
  });
  EXPECT_EQ(SavedKeeper(), WalkSavedGff(expected));
  EXPECT_EQ(KeeperLines(),
            (std::vector<std::string>{
                Install("Modifying GFF file k.utc..."),
                Debug("Added struct \"ItemList\\1\" (struct id 5) to list \"ItemList\" in k.utc."),
                Debug("Added field \"InventoryRes\" (ResRef) to \"ItemList\\1\" in k.utc."),
                Debug("Added field \"Props\" (Struct) to \"ItemList\\1\" in k.utc."),
                Debug("Added field \"Effects\" (List) to \"ItemList\\1\\Props\" in k.utc."),
                Debug("Added struct \"ItemList\\1\\Props\\Effects\\0\" (struct id 3) to list "
                      "\"ItemList\\1\\Props\\Effects\" in k.utc."),
                Debug("Added field \"Power\" (Int) to \"ItemList\\1\\Props\\Effects\\0\" in k.utc."),
                Debug("Added field \"Name\" (ExoLocString) to \"ItemList\\1\\Props\\Effects\\0\" in k.utc."),
                Install("Saving unaltered backup copy of k.utc file in " + Prog() + "backup/"),
                Debug("Modified 7 fields in k.utc"),
                Install("Finished updating GFF file k.utc"),
            }));
}

// The file section's keys apply in the order written: a field path and a later addition reach an
// element that an earlier addition created.
TEST_F(GFFAddFieldTest, LaterKeysReachAnElementAddedEarlierInTheSameSection) {
  Run("[GFFList]\nFile0=k.utc\n[k.utc]\n"
      "AddField0=new_item\nItemList\\1\\Tag=changed\nAddField1=charges\nHp=9\n"
      "[new_item]\nFieldType=Struct\nPath=ItemList\nTypeId=2\nAddField0=tag\n"
      "[tag]\nFieldType=ExoString\nLabel=Tag\nValue=first\n"
      "[charges]\nFieldType=Byte\nPath=ItemList\\1\nLabel=Charges\nValue=3\n");

  GffBuilder expected("UTC ");
  expected.Root().ExoString("Tag", "keeper").Int("Hp", 9);
  GffList& items = expected.Root().List("ItemList");
  items.Add(0).ResRef("InventoryRes", "sword");
  items.Add(2).ExoString("Tag", "changed").Byte("Charges", 3);
  EXPECT_EQ(SavedKeeper(), WalkSavedGff(expected.Bytes()));
  EXPECT_TRUE(WasShown(Debug("Added value \"changed\" to field \"ItemList\\1\\Tag\" in k.utc.")));
  EXPECT_TRUE(WasShown(Debug("Modified 5 fields in k.utc")));
}

struct BadCase {
  const char* name;
  std::string sections; // [bad] and the sections it names
  std::vector<std::string> lines;
};

// Each field section that cannot be added costs itself and what nests in it, with a warning naming
// the section and what is wrong; the fields before and after it are still added, the field path
// after it still set, and nothing but the patched file (and its backup) is written.
TEST_F(GFFAddFieldTest, AFieldThatCannotBeAddedIsAWarningNamingItsSectionAndTheRestIsPatched) {
  const std::string skipped = "Unable to add the field of section ";
  const std::vector<BadCase> cases = {
      {"missing nested section",
       "[bad]\nFieldType=List\nLabel=Extra\nAddField0=nowhere\n",
       {Debug("Added field \"Extra\" (List) to the root struct in k.utc."),
        Warning(skipped + "[nowhere] to k.utc: the section is missing, skipping...")}},
      {"section nested in itself",
       "[bad]\nFieldType=List\nLabel=Loop\nAddField0=BAD\n",
       {Debug("Added field \"Loop\" (List) to the root struct in k.utc."),
        Warning(skipped + "[BAD] to k.utc: the section is nested in itself ([k.utc] > [bad] > [BAD]), skipping...")}},
      {"section nested in itself through another, leaving a struct empty",
       "[bad]\nFieldType=List\nLabel=Loop\nAddField0=second\n[second]\nFieldType=Struct\nAddField0=bad\n",
       {Debug("Added field \"Loop\" (List) to the root struct in k.utc."),
        Debug("Added struct \"Loop\\0\" (struct id 0) to list \"Loop\" in k.utc."),
        Warning(skipped + "[bad] to k.utc: the section is nested in itself ([k.utc] > [bad] > [second] > [bad]), " +
                "skipping..."),
        Warning("Struct \"Loop\\0\" added by section [second] got no field in k.utc and was left out.")}},
      {"structs in structs all left empty",
       "[bad]\nFieldType=Struct\nLabel=Outer\nAddField0=inner\n[inner]\nFieldType=Struct\nLabel=Inner\n"
       "AddField0=worse\n[worse]\nFieldType=Byte\nLabel=X\nValue=x\n",
       {Debug("Added field \"Outer\" (Struct) to the root struct in k.utc."),
        Debug("Added field \"Inner\" (Struct) to \"Outer\" in k.utc."),
        Warning(skipped + "[worse] to k.utc: \"x\" is not a whole number from 0 to 255 for a field of type BYTE, " +
                "skipping..."),
        Warning("Struct \"Outer\\Inner\" added by section [inner] got no field in k.utc and was left out."),
        Warning("Struct \"Outer\" added by section [bad] got no field in k.utc and was left out.")}},
      {"unknown field type",
       "[bad]\nFieldType=Bool\nLabel=Flag\nValue=1\n",
       {Warning(skipped + "[bad] to k.utc: unknown field type \"Bool\", skipping...")}},
      {"label over 16 characters",
       "[bad]\nFieldType=Byte\nLabel=SeventeenLetters_\nValue=1\n",
       {Warning(skipped +
                "[bad] to k.utc: the label \"SeventeenLetters_\" is longer than 16 characters, skipping...")}},
      {"parent that does not exist, with what nests in it",
       "[bad]\nFieldType=Struct\nPath=Nowhere\\0\nLabel=S\nAddField0=nested\n[nested]\nFieldType=Byte\nLabel=N\n"
       "Value=1\n",
       {Warning(skipped + "[bad] to k.utc: no struct or list has the path \"Nowhere\\0\", skipping...")}},
      {"parent that is a value field",
       "[bad]\nFieldType=Byte\nPath=Hp\nLabel=B\nValue=1\n",
       {Warning(skipped + "[bad] to k.utc: \"Hp\" is a field of type INT, not a struct or list, skipping...")}},
      {"struct without a label outside a list",
       "[bad]\nFieldType=Struct\nTypeId=1\n",
       {Warning(skipped +
                "[bad] to k.utc: a field of type Struct in a struct needs a label; only a struct added to a list has "
                "none, skipping...")}},
      {"value the type cannot hold",
       "[bad]\nFieldType=Byte\nLabel=B\nValue=300\n",
       {Warning(skipped + "[bad] to k.utc: \"300\" is not a whole number from 0 to 255 for a field of type BYTE, "
                          "skipping...")}},
      {"language id beyond 32 bits",
       "[bad]\nFieldType=ExoLocString\nLabel=L\nlang4294967296=x\n",
       {Warning(skipped + "[bad] to k.utc: \"lang4294967296\" names no language id, skipping...")}},
      {"existing label of another type",
       "[bad]\nFieldType=Byte\nLabel=Hp\nValue=1\n",
       {Warning(skipped + "[bad] to k.utc: \"Hp\" is already a field of type INT, not a field of type BYTE, "
                          "skipping...")}},
      {"nested sections under a field that holds none",
       "[bad]\nFieldType=Byte\nLabel=B\nValue=1\nAddField0=nested\n[nested]\nFieldType=Byte\nLabel=N\nValue=1\n",
       {Debug("Added field \"B\" (Byte) to the root struct in k.utc."),
        Warning(skipped + "[nested] to k.utc: section [bad] adds a Byte field, which holds no fields, skipping...")}},
      // Not bad: the decided rule for a label the parent has with the same type.
      {"existing label of the same type",
       "[bad]\nFieldType=Int\nLabel=Hp\nValue=5\n",
       {Debug("Field \"Hp\" (Int) already exists in k.utc, its value was set.")}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.reset();
    std::filesystem::remove_all(tmp.Path());
    Run("[GFFList]\nFile0=k.utc\n[k.utc]\nAddField0=before\nAddField1=bad\nAddField2=after\nHp=9\n"
        "[before]\nFieldType=Byte\nLabel=Before\nValue=1\n[after]\nFieldType=Word\nLabel=After\nValue=2\n" +
        c.sections);

    std::vector<std::string> expected = {Install("Modifying GFF file k.utc..."),
                                         Debug("Added field \"Before\" (Byte) to the root struct in k.utc.")};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(Debug("Added field \"After\" (Word) to the root struct in k.utc."));
    expected.push_back(Debug("Added value \"9\" to field \"Hp\" in k.utc."));
    const std::vector<std::string> lines = KeeperLines();
    ASSERT_GE(lines.size(), expected.size()) << Joined(lines);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(expected.size())),
              expected);
    const std::vector<std::string> walked = SavedKeeper();
    EXPECT_TRUE(Holds(walked, "Before\t0\t01000000") && Holds(walked, "After\t2\t02000000") &&
                Holds(walked, "Hp\t5\t09000000"))
        << Joined(walked);
    EXPECT_EQ(AllFiles(), (std::vector<std::string>{"game/dialog.tlk", "game/override/k.utc", "prog/backup/k.utc",
                                                    "prog/kestrundata/changes.ini"}));
  }
}

// A struct that stays empty because its nested section added a field elsewhere (after it) cannot be
// taken back, and a file with an empty struct cannot be read again: the file is left as it was.
TEST_F(GFFAddFieldTest, AStructThatStaysEmptyBehindALaterFieldLeavesTheFileUnchanged) {
  Run("[GFFList]\nFile0=k.utc\n[k.utc]\nHp=9\nAddField0=outer\nAddField1=after\n"
      "[outer]\nFieldType=Struct\nLabel=Outer\nAddField0=elsewhere\n"
      "[elsewhere]\nFieldType=Byte\nPath=\nLabel=E\nValue=1\n"
      "[after]\nFieldType=Byte\nLabel=After\nValue=1\n");

  EXPECT_EQ(KeeperLines(), (std::vector<std::string>{
                               Install("Modifying GFF file k.utc..."),
                               Debug("Added value \"9\" to field \"Hp\" in k.utc."),
                               Debug("Added field \"Outer\" (Struct) to the root struct in k.utc."),
                               Debug("Added field \"E\" (Byte) to the root struct in k.utc."),
                               Error("Struct \"Outer\" added by section [outer] got no field in k.utc and cannot be "
                                     "left out. Skipping file..."),
                           }));
  EXPECT_EQ(tmp.Read("game/override/k.utc"), Keeper());
  EXPECT_FALSE(tmp.Exists("prog/backup/k.utc"));
}

// A published mod's largest files: 2,000 fields added to a file of 50,000, new items filled by
// nested sections and fields added to existing items. The saved bytes, read by a walk that shares no
// code with the handler, hold exactly the tree a file built with those fields from the start has.
TEST_F(GFFAddFieldTest, TwoThousandFieldsAddedToFiftyThousandMakeTheExpectedTree) {
  constexpr int kItems = 5000;          // ten fields each
  constexpr int kNewItems = 250;        // five fields each
  constexpr int kAddedToExisting = 750; // 2,000 fields in all, in 1,000 keys of the file's section

  std::string keys;
  std::string sections =
      "[res]\nFieldType=ResRef\nLabel=InventoryRes\nValue=new_item\n"
      "[name]\nFieldType=ExoLocString\nLabel=LocName\nlang0=New item\n";
  for (int n = 0; n < kNewItems; ++n) {
    const std::string item = "item" + std::to_string(n);
    keys += "AddField" + std::to_string(n) + "=" + item + "\n";
    sections += "[" + item + "]\nFieldType=Struct\nPath=ItemList\nTypeId=" + std::to_string(n) +
                "\nAddField0=res\nAddField1=" + item + "_x\nAddField2=name\nAddField3=" + item + "_props\n";
    sections += "[" + item + "_x]\nFieldType=Int\nLabel=Repos_PosX\nValue=" + std::to_string(n) + "\n";
    sections += "[" + item + "_props]\nFieldType=Struct\nLabel=Props\nAddField0=" + item + "_cost\n";
    sections += "[" + item + "_cost]\nFieldType=DWORD\nLabel=Cost\nValue=" + std::to_string(n * 10) + "\n";
  }
  std::map<int, int> addedTo; // existing item -> k, the number of the addition it gets
  for (int k = 0; k < kAddedToExisting; ++k) {
    const int item = (k * 7) % kItems;
    addedTo[item] = k;
    const std::string section = "add" + std::to_string(k);
    keys += "AddField" + std::to_string(kNewItems + k) + "=" + section + "\n";
    sections += "[" + section + "]\nPath=ItemList\\" + std::to_string(item) + "\n" +
                (k % 2 == 0 ? "FieldType=Byte\nLabel=Charges\nValue=" + std::to_string(k % 200)
                            : "FieldType=ExoString\nLabel=Note\nValue=note " + std::to_string(k)) +
                "\n";
  }

  auto build = [&](bool withAdditions) {
    GffBuilder gff("UTI ");
    gff.Root().ExoString("Tag", "big_store");
    GffList& items = gff.Root().List("ItemList");
    for (int i = 0; i < kItems; ++i) {
      GffStruct& item = items.Add(static_cast<uint32_t>(i));
      item.ResRef("InventoryRes", "it_" + std::to_string(i % 500))
          .Int("Repos_PosX", i % 20)
          .Int("Repos_PosY", i % 13)
          .Word("StackSize", static_cast<uint16_t>(1 + i % 10))
          .Byte("Dropable", static_cast<uint8_t>(i % 2))
          .Float("Weight", static_cast<float>(i % 100) / 10.0f)
          .ExoString("Comment", "item " + std::to_string(i))
          .LocString("LocName", static_cast<uint32_t>(i), {{0, "Item " + std::to_string(i)}});
      item.Struct("Props").Dword("Cost", static_cast<uint32_t>(i));
      const auto added = addedTo.find(i);
      if (!withAdditions || added == addedTo.end()) continue;
      const int k = added->second;
      if (k % 2 == 0) {
        item.Byte("Charges", static_cast<uint8_t>(k % 200));
      } else {
        item.ExoString("Note", "note " + std::to_string(k));
      }
    }
    for (int n = 0; withAdditions && n < kNewItems; ++n) {
      items.Add(static_cast<uint32_t>(n))
          .ResRef("InventoryRes", "new_item")
          .Int("Repos_PosX", n)
          .LocString("LocName", 0xFFFFFFFF, {{0, "New item"}})
          .Struct("Props")
          .Dword("Cost", static_cast<uint32_t>(n * 10));
    }
    return gff.Bytes();
  };
  // The field count in a saved file's header.
  auto fieldsIn = [](const std::string& bytes) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[20]) | static_cast<uint8_t>(bytes[21]) << 8 |
                                 static_cast<uint8_t>(bytes[22]) << 16 | static_cast<uint8_t>(bytes[23]) << 24);
  };
  const std::string before = build(false);
  ASSERT_EQ(fieldsIn(before), 50002u) << "5,000 items of ten fields, the tag and the list";
  WriteGame("dialog.tlk", TlkBuilder().Add("A").Build());
  WriteGame("override/store.uti", before);
  NewInstaller("[GFFList]\nFile0=store.uti\n[store.uti]\n" + keys + sections).Run();

  const std::string saved = tmp.Read("game/override/store.uti");
  EXPECT_EQ(fieldsIn(saved), 52002u);
  EXPECT_EQ(WalkSavedGff(saved), WalkSavedGff(build(true)));
  EXPECT_TRUE(WasShown(Debug("Modified 2250 fields in store.uti"))) << "2,000 fields and 250 list elements";
  EXPECT_EQ(engine_->WarningCount() + engine_->ErrorCount(), 0);
}

// A field added to a creature inside a module archive named by "!Destination": the resource is
// patched inside the archive, the archive backed up whole first, and nothing else is written.
TEST_F(GFFAddFieldTest, AFieldIsAddedToAResourceInsideAModuleArchive) {
  constexpr uint16_t kUtc = 2027;
  WriteGame("dialog.tlk", TlkBuilder().Add("A").Build());
  const std::string module = testsupport::ErfBuilder().Add("keeper", kUtc, Keeper()).Add("area", 2012, "x").Build();
  WriteGame("modules/harbor.mod", module);
  NewInstaller(
      "[GFFList]\nFile0=harbor_keeper\n"
      "[harbor_keeper]\n!Destination=modules\\harbor.mod\n!Filename=keeper.utc\nAddField0=new_item\n"
      "[new_item]\nFieldType=Struct\nPath=ItemList\nTypeId=1\nAddField0=res\n"
      "[res]\nFieldType=ResRef\nLabel=InventoryRes\nValue=pale_tide_ring\n")
      .Run();

  kestrun::TERFFile archive;
  archive.LoadFromFile(Game() + "modules/harbor.mod");
  const kestrun::TERFResource* keeper = archive.Find("keeper", kUtc);
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(WalkSavedGff(keeper->data),
            WalkSavedGff(Keeper([](GffList& items) { items.Add(1).ResRef("InventoryRes", "pale_tide_ring"); })));
  EXPECT_EQ(archive.Find("area", 2012)->data, "x");
  EXPECT_EQ(tmp.Read("prog/backup/harbor.mod"), module);
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"game/dialog.tlk", "game/modules/harbor.mod",
                                                  "prog/backup/harbor.mod", "prog/kestrundata/changes.ini"}));
  EXPECT_EQ(engine_->WarningCount() + engine_->ErrorCount(), 0);
}

} // namespace
