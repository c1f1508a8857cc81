#include "patcher/instructions/FieldSections.h"

#include "common/Errors.h"
#include "common/IniFile.h"
#include "patcher/instructions/MemoryTokens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using kestrun::TFieldLink;
using kestrun::TFieldSection;

// Writes down what the walk tells, one line an event; enters what holds fields (or has no known
// type), as the run and the checker do.
class TRecorder : public kestrun::TFieldVisitor {
public:
  std::vector<std::string> events;

  void Missing(const TFieldLink& link) override { events.push_back("missing " + Of(link)); }
  void Loop(const TFieldLink& link, const std::string& chain) override {
    events.push_back("loop " + Of(link) + " " + chain);
  }
  bool Enter(const TFieldLink& link, const TFieldSection& field, const TFieldSection* enclosing) override {
    events.push_back("enter " + Of(link) + " in " + (enclosing ? enclosing->name : "-") + " value " +
                     field.WrittenValue().value_or("none"));
    return !field.type || kestrun::HoldsFields(*field.type);
  }
  void Leave(const TFieldSection& field) override { events.push_back("leave " + field.name); }

private:
  static std::string Of(const TFieldLink& link) { return "[" + link.section + "] by [" + link.by + "] " + link.key; }
};

std::vector<std::string> Walk(const std::string& text, const std::string& fileSection) {
  const common::IniFile ini = common::IniFile::Parse(text);
  TRecorder recorder;
  kestrun::WalkFieldSections(ini, fileSection, kestrun::AddFieldLinksOf(ini, fileSection), recorder);
  return recorder.events;
}

// The one walk the run, the checker and the form's reader share: key order, depth first, a missing
// section and a loop told as such and not entered, each value with its default.
TEST(FieldSections, TheWalkFollowsNestedKeysInOrderAndStopsAtLoopsAndMissingSections) {
  EXPECT_EQ(Walk("[k.utc]\nTag=x\nAddField0=list\nAddField1=gone\naddfield2=byte\n"
                 "[list]\nFieldType=List\nLabel=L\nAddField0=item\n"
                 "[item]\nFieldType=Struct\nAddField0=name\nAddField1=LIST\nAddField2=K.UTC\n"
                 "[name]\nFieldType=ExoLocString\nLabel=Name\n"
                 "[byte]\nFieldType=Byte\nLabel=B\nValue=7\nAddField0=name\n",
                 "k.utc"),
            (std::vector<std::string>{
                "enter [list] by [k.utc] AddField0 in - value none",
                "enter [item] by [list] AddField0 in list value 0",
                "enter [name] by [item] AddField0 in item value -1",
                "loop [LIST] by [item] AddField1 [k.utc] > [list] > [item] > [LIST]",
                "loop [K.UTC] by [item] AddField2 [k.utc] > [list] > [item] > [K.UTC]",
                "leave item",
                "leave list",
                "missing [gone] by [k.utc] AddField1",
                "enter [byte] by [k.utc] addfield2 in - value 7",
            }));
}

// However deep the nesting, the walk ends without exhausting the call stack.
TEST(FieldSections, AChainOfTwentyThousandSectionsIsWalked) {
  constexpr int kDepth = 20000;
  std::string text = "[f.utc]\nAddField0=s0\n";
  for (int i = 0; i < kDepth; ++i) {
    text += "[s" + std::to_string(i) + "]\nFieldType=Struct\nLabel=x\nAddField0=s" + std::to_string(i + 1) + "\n";
  }
  const std::vector<std::string> events = Walk(text, "f.utc");
  ASSERT_EQ(events.size(), 2u * kDepth + 1);
  EXPECT_EQ(events[kDepth], "missing [s20000] by [s19999] AddField0");
}

// A storing key and a token name their slot the same way wherever they stand.
TEST(MemoryTokens, ASlotIsItsNumberZeroIsOneAndAnythingElseNamesNone) {
  const struct {
    const char* token;
    bool isToken;
    std::optional<int32_t> slot;
  } cases[] = {
      {"2DAMEMORY7", true, 7},
      {"2DAMEMORY0", true, 1},
      {"2DAMEMORY", true, std::nullopt},
      {"2DAMEMORYx", true, std::nullopt},
      {"2damemory1", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(kestrun::IsMemoryKey(c.token), c.isToken);
    if (c.isToken) {
      EXPECT_EQ(kestrun::MemorySlotOf(c.token), c.slot);
    }
  }
  EXPECT_THROW(kestrun::MemorySlotOf("2DAMEMORY2147483648"), common::EConvertError);
}

} // namespace
