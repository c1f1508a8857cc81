/*
 * Checks how the engine's value store handles the two kinds of token in a changes file: StrRef
 * tokens, which stand for a number from the [TLKList] rows, and 2DAMEMORY tokens, which stand for
 * text kept in numbered slots. The tests mostly call the store directly and do not run the engine.
 * StrRef tokens have to be loaded by the TLK list worker before they can be looked up, and a slot
 * has to be stored before it can be read. Because several fallbacks return ordinary-looking
 * values, the warnings and errors are checked along with the results.
 */
#include "common/Errors.h"
#include "patcher/engine/ListWorkers.h"
#include "tests/patcher_engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enginetest::Debug;
using enginetest::EngineTest;
using enginetest::Error;
using enginetest::Warning;

TEST(StrRefTokenSyntax, OnlyStrRefAndDigitsMakeAWholeValueToken) {
  const struct {
    const char* value;
    bool token;
  } cases[] = {
      {"StrRef12", true},   {"STRREF12", true},  {"strref0", true},    {"StrRef", false},
      {"StrRef12a", false}, {"StrRef-1", false}, {"xStrRef12", false}, {"StrRef 12", false},
  };
  // Declared before the engine so that both outlive it. The syntax check looks at the text alone,
  // so no changes file or token table is needed.
  enginetest::TScriptedDialogs dialogs;
  testsupport::TempFolder tmp;
  kestrun::TKestrun engine("changes.ini", dialogs, tmp.Text());
  for (const auto& c : cases) EXPECT_EQ(engine.Context().Values().IsStrRefToken(c.value), c.token) << c.value;
}

// Four rows are taken: StrRef7 twice, STRREF12 and strref9. A negative or empty value, or a key
// without a pure number behind StrRef, drops the row without a warning. The repeated StrRef7=9 is
// counted, but a look-up finds the earlier 2.
TEST_F(EngineTest, TheTokenTableTakesWellFormedTLKListRowsInFileOrderAndTheFirstRowCounts) {
  WriteIni(
      "[Settings]\nLogLevel=4\n[TLKList]\nStrRef7=2\nSTRREF12=0\nStrRef3=-1\nStrRefx=4\nStrRef=5\nOther=6\n"
      "StrRef7=9\nstrref8=\nstrref9=3\n");
  kestrun::TKestrun& engine = NewEngine();
  kestrun::TTLKListWorker(engine.Context()).LoadStrRefTokens();

  EXPECT_EQ(Shown(), (std::vector<std::string>{Debug("Loading StrRef token table..."),
                                               Debug("4 StrRef tokens found and indexed.")}));
  EXPECT_EQ(engine.Context().Values().LookupStrRefToken("StrRef7"), 2);
  EXPECT_EQ(engine.Context().Values().LookupStrRefToken("strref12"), 0);
  EXPECT_EQ(engine.Context().Values().LookupStrRefToken("StrRef9"), 3);
  // Checked before the unknown tokens are looked up: strref12 gives 0 just as they do, and only
  // the absence of a warning shows that it was found.
  EXPECT_EQ(engine.WarningCount(), 0);

  for (const std::string unknown : {"StrRef3", "StrRef8", "StrRef99", "StrRefx"}) {
    EXPECT_EQ(engine.Context().Values().LookupStrRefToken(unknown), 0);
    EXPECT_TRUE(WasShown(Warning("Warning! Encountered StrRef token \"" + unknown +
                                 "\" in modifier list that was not present in the TLKList! Value set to StrRef #0.")));
  }
  EXPECT_EQ(engine.WarningCount(), 4);
}

TEST_F(EngineTest, ATokenNumberBeyondThirtyTwoBitsEndsTheRun) {
  WriteIni("[TLKList]\nStrRef1=99999999999\n");
  // The value consists of digits only and so gets past the row check, but it does not fit 32 bits.
  // The conversion throws instead of storing a wrapped number.
  EXPECT_THROW(kestrun::TTLKListWorker(NewEngine().Context()).Run(), common::EConvertError);
}

TEST_F(EngineTest, StoringChoosesAndGrowsSlots) {
  WriteIni("[Settings]\nLogLevel=4\n");
  kestrun::TKestrun& engine = NewEngine();
  // Slots count from 1, and the call returns the slot itself to assign to. Storing into slot 5 of
  // an empty memory creates 1 to 4 as empty text.
  engine.Context().Values().MemorySlotForKey("2DAMEMORY5") = "five";
  EXPECT_EQ(engine.Context().Values().Memory().Count(), 5);
  EXPECT_EQ(engine.Context().Values().Memory().Get(2), "");

  // Number 0 has no slot of its own and lands in slot one, which the next key, not a number at
  // all, overwrites with a warning.
  engine.Context().Values().MemorySlotForKey("2DAMEMORY0") = "zero";
  EXPECT_EQ(engine.Context().Values().Memory().Get(1), "zero");
  engine.Context().Values().MemorySlotForKey("2DAMEMORYx") = "x";
  EXPECT_EQ(engine.Context().Values().Memory().Get(1), "x");
  EXPECT_TRUE(WasShown(Warning("Invalid memory token 2DAMEMORYx encountered, using first memory slot instead.")));
  // Two billion separate strings would take many gigabytes, so the count has to grow without
  // storage for each slot in the gap.
  engine.Context().Values().MemorySlotForKey("2DAMEMORY2000000000") = "far";
  EXPECT_EQ(engine.Context().Values().Memory().Count(), 2000000000);
  EXPECT_EQ(engine.Context().Values().Memory().Get(2000000000), "far");

  // One more than the largest signed 32-bit number, 2147483647. The next key fails for another
  // reason: unlike StrRef, the 2DAMEMORY prefix must be in capitals.
  EXPECT_THROW(engine.Context().Values().MemorySlotForKey("2DAMEMORY2147483648"), common::EConvertError);
  EXPECT_THROW(engine.Context().Values().MemorySlotForKey("2damemory1"), std::invalid_argument);
}

// The fallback to slot one must also work when no slot exists yet, so it creates the slot before
// returning it.
TEST_F(EngineTest, AnInvalidKeyIntoEmptyMemoryCreatesSlotOne) {
  kestrun::TKestrun& engine = NewEngine();
  engine.Context().Values().MemorySlotForKey("2DAMEMORY") = "v";
  EXPECT_EQ(engine.Context().Values().Memory().Count(), 1);
  EXPECT_EQ(engine.Context().Values().SubstituteMemoryToken("2DAMEMORY1"), "v");
}

TEST_F(EngineTest, SubstitutionReadsSlotsAndFallsBackToSlotOneOrTheTokenItself) {
  WriteIni("[Settings]\nLogLevel=4\n");
  const struct {
    const char* value;
    const char* result;
    std::string line; // the last line shown
  } withFiveSlots[] = {
      {"2DAMEMORY2", "", Debug("Found a 2DAMEMORY2 value, substituting with value \"\" in memory...")},
      {"2DAMEMORY5", "five", Debug("Found a 2DAMEMORY5 value, substituting with value \"five\" in memory...")},
      {"2DAMEMORY0", "one", Debug("Found a 2DAMEMORY0 value, substituting with value \"one\" in memory...")},
      {"2DAMEMORY9", "one", Debug("Found a 2DAMEMORY9 value, substituting with value \"one\" in memory...")},
      {"2DAMEMORY1a", "one", Debug("Found a 2DAMEMORY1a value, substituting with value \"one\" in memory...")},
      {"2DAMEMORY", "one", Debug("Found a 2DAMEMORY value, substituting with value \"one\" in memory...")},
  };
  kestrun::TKestrun& engine = NewEngine();
  // Stored first so that slots 2 to 4 exist but are empty. Reading slot 2 is therefore a proper
  // hit that gives empty text, while 9 is beyond the count and falls back to slot one.
  engine.Context().Values().MemorySlotForKey("2DAMEMORY5") = "five";
  engine.Context().Values().MemorySlotForKey("2DAMEMORY1") = "one";
  for (const auto& c : withFiveSlots) {
    SCOPED_TRACE(c.value);
    // One engine serves all cases and its count keeps growing, so only the difference belongs to
    // this case.
    const int32_t warningsBefore = engine.WarningCount();
    EXPECT_EQ(engine.Context().Values().SubstituteMemoryToken(c.value), c.result);
    EXPECT_EQ(Shown().back(), c.line);
    // 2DAMEMORY0 also reads slot one but is left out here, because it does so without a warning.
    const bool fallsBack = std::string(c.value) == "2DAMEMORY9" || std::string(c.value) == "2DAMEMORY1a" ||
                           std::string(c.value) == "2DAMEMORY";
    EXPECT_EQ(engine.WarningCount() - warningsBefore, fallsBack ? 1 : 0);
    if (fallsBack) {
      // The substitution line comes after the warning and is the last one shown, so the warning
      // has to be searched for among all lines.
      EXPECT_TRUE(WasShown(
          Warning(std::string("Invalid memory token ") + c.value + " encountered, assuming first memory slot.")));
    }
  }
  const size_t shown = Shown().size();
  for (const char* ordinary : {"2damemory1", "x2DAMEMORY1", "12", ""}) {
    EXPECT_EQ(engine.Context().Values().SubstituteMemoryToken(ordinary), ordinary);
  }
  EXPECT_EQ(Shown().size(), shown) << "ordinary values are returned without a line";
}

// Falling back to slot one needs at least one slot. With none, the token's own text is returned
// and an error is logged, not a warning.
TEST_F(EngineTest, ReadingBeforeAnythingWasStoredLeavesTheTokenWithAnError) {
  kestrun::TKestrun& engine = NewEngine();
  for (const std::string token : {"2DAMEMORY1", "2DAMEMORYx"}) {
    EXPECT_EQ(engine.Context().Values().SubstituteMemoryToken(token), token);
    EXPECT_EQ(Shown().back(),
              Error("Invalid memory token " + token + " encountered, unable to insert a proper value in the 2da!"));
  }
  EXPECT_EQ(engine.ErrorCount(), 2);
  // Throws even though the memory is empty, so the number is converted before the missing slots
  // can lead to the milder error.
  EXPECT_THROW(engine.Context().Values().SubstituteMemoryToken("2DAMEMORY99999999999"), common::EConvertError);
}

// Loading alone keeps the row's number, so StrRef1 is 40. The slot holds the text "StrRef1", and
// resolving 2DAMEMORY1 must stop at that text; putting the memory step before the StrRef step
// would turn it into 40 as well.
TEST_F(EngineTest, AValueIsResolvedOnceStrRefTokenFirst) {
  WriteIni("[TLKList]\nStrRef1=40\n");
  kestrun::TKestrun& engine = NewEngine();
  kestrun::TTLKListWorker(engine.Context()).LoadStrRefTokens();
  engine.Context().Values().MemorySlotForKey("2DAMEMORY1") = "StrRef1";
  EXPECT_EQ(engine.Context().Values().ResolveValue("StrRef1"), "40");
  EXPECT_EQ(engine.Context().Values().ResolveValue("2DAMEMORY1"), "StrRef1")
      << "a slot's content is not resolved again";
  EXPECT_EQ(engine.Context().Values().ResolveValue("StrRef2"), "0");
}

} // namespace
