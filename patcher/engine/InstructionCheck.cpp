/*
 * Gathers findings about an instruction file, matches its tokens against each other and puts the
 * result in the order of the file. CheckInstructions parses the file and hands the model to a
 * TInstructionCheck, whose Run returns the list. The list checks move the model's findings into
 * findings_ with Take, add their own with Add, and note token uses and sets as they walk.
 * CheckStrRefTokens, CheckMemoryTokens and CheckUnusedSections read what those walks collected, so
 * they have to come after them. InFileOrder sorts findings_ and so needs it complete.
 */
#include "patcher/engine/InstructionCheck.h"

#include "patcher/engine/InstructionChecker.h"
#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/engine/UTokenMemory.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/instructions/MemoryTokens.h"

#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace kestrun::check {

void TInstructionCheck::Add(TLogLevel level, std::string_view section, std::string_view key, std::string message) {
  findings_.push_back({level, std::string(section), std::string(key), std::move(message)});
}

void TInstructionCheck::CheckUnusedSections() {
  // Names that a list asked for and did not find join the candidates, because a section no list
  // uses may be the misspelt form of one of them.
  std::vector<std::string> candidates = Names(kListSections);
  candidates.insert(candidates.end(), missingSections_.begin(), missingSections_.end());
  for (const std::string& section : UnusedSections(ini_)) {
    const std::optional<std::string> nearest = common::NearestName(section, candidates);
    Add(kWarning, section, "",
        "no list uses this section" + (nearest ? "; did you mean " + Bracketed(*nearest) + "?" : std::string()));
  }
}

// Removes one finding of the model per call, so a second call for the same place and code gets the
// next one or none. Section and key are compared letter for letter: callers have to pass them as
// the file spells them. The answer is true even when the finding is dropped, since callers use it
// to decide whether the rest of the entry still matters.
bool TInstructionCheck::Take(std::string_view section, std::string_view key, TFindingCode code, TTake take) {
  const auto found = std::find_if(modelFindings_.begin(), modelFindings_.end(), [&](const TCheckFinding& finding) {
    return finding.Code == code && finding.Section == section && finding.Key == key;
  });
  if (found == modelFindings_.end()) return false;
  if (take == TTake::Keep) findings_.push_back(std::move(*found));
  modelFindings_.erase(found);
  return true;
}

bool TInstructionCheck::TakeMissingSection(const std::string& name, std::string_view list, std::string_view key) {
  if (!Take(list, key, TFindingCode::MissingSection)) return false;
  missingSections_.push_back(name);
  return true;
}

bool TInstructionCheck::PlainFileName(const std::string& name, std::string_view section, std::string_view key) {
  // An empty name passes without a finding; Check2DAList has dealt with it before it asks.
  if (name.empty() || common::IsPlainFileName(name)) return true;
  Add(kError, section, key, findings::NoPlainFileName(name));
  return false;
}

bool TInstructionCheck::InDataFolder(const std::string& name) const {
  // The plain-name test comes first, so a name with folder parts is never looked up below the data
  // folder.
  return common::IsPlainFileName(name) && common::FileExists(common::ResolveChild(dataFolder_, name));
}

bool TInstructionCheck::NeedDataFile(const std::string& name, std::string_view section, std::string_view key,
                                     TLogLevel level, std::string_view consequence) {
  if (InDataFolder(name)) return true;
  Add(level, section, key, Quoted(name) + " is not in the data folder" + std::string(consequence));
  return false;
}

bool TInstructionCheck::NeedSection(const std::string& name, std::string_view section, std::string_view key,
                                    TLogLevel level, std::string_view consequence) {
  if (ini_.SectionExists(name)) return true;
  // Unlike TakeMissingSection, this writes the finding itself, at the level and with the
  // consequence the caller chooses.
  missingSections_.push_back(name);
  Add(level, section, key, findings::MissingSection(name, consequence));
  return false;
}

void TInstructionCheck::NoteValue(const std::string& value, std::string_view section, std::string_view key,
                                  TResolves resolves) {
  // Inside the 2DA list each value takes the next number from the counter the stores use too, so a
  // use and a store can be compared by place. Values from elsewhere share kAfterTables and leave
  // the counter alone.
  const int64_t order = inTables_ ? ++order_ : kAfterTables;
  if (resolves != TResolves::MemoryOnly && IsStrRefTokenText(value)) {
    const std::optional<int32_t> number = Int32OfDigits(std::string_view(value).substr(kStrRefKeyPrefix.size()));
    // 2147483647 still fits, 2147483648 gives no number. The use is then not recorded, so
    // CheckStrRefTokens does not report it a second time.
    if (!number) {
      Add(kError, section, key, Quoted(value) + " names a token beyond 2147483647: the run ends here");
      return;
    }
    strRefUses_.push_back({value, static_cast<uint32_t>(*number), std::string(section), std::string(key), order});
  } else if (resolves != TResolves::StrRefOnly && IsMemoryKey(value)) {
    if (const std::optional<uint32_t> slot = MemorySlot(value, section, key, "read")) {
      memoryUses_.push_back({value, *slot, std::string(section), std::string(key), order});
    }
  }
}

std::optional<uint32_t> TInstructionCheck::MemorySlot(std::string_view token, std::string_view section,
                                                      std::string_view key, std::string_view verb) {
  std::optional<int32_t> slot;
  try {
    slot = MemorySlotOf(token);
  } catch (const common::EConvertError&) {
    Add(kError, section, key, Quoted(token) + " names a slot beyond 2147483647: the run ends here");
    return std::nullopt;
  }
  if (!slot) {
    Add(kWarning, section, key, Quoted(token) + " names no memory slot: slot 1 is " + std::string(verb) + " instead");
    // Slot 1 is returned along with the warning, so the use or store still counts for that slot in
    // CheckMemoryTokens.
    return 1;
  }
  return static_cast<uint32_t>(*slot);
}

void TInstructionCheck::CheckStrRefTokens() {
  std::set<uint32_t> used;
  for (const TTokenUse& use : strRefUses_) {
    used.insert(use.number);
    if (strRefSets_.count(use.number) == 0) {
      Add(kError, use.section, use.key,
          use.token + " is used, but " + Bracketed(kTLKListSection) + " sets no such token: a run writes 0");
    }
  }
  for (const auto& [number, key] : strRefSets_) {
    if (used.count(number) == 0) Add(kWarning, kTLKListSection, key, "the token " + key + " is never used");
  }
}

void TInstructionCheck::CheckMemoryTokens() {
  // Keeps the earliest store of each slot, since one store ahead of a use is enough. With stores
  // at 5 and 8, a use at 3 is told because 5 > 3, while a use at 6 passes. The pointers stay valid
  // because memoryStores_ does not change here.
  std::map<uint32_t, const TMemoryStore*> firstStores;
  for (const TMemoryStore& store : memoryStores_) {
    const auto [it, first] = firstStores.try_emplace(store.slot, &store);
    if (!first && store.order < it->second->order) it->second = &store;
  }
  std::set<uint32_t> used;
  for (const TTokenUse& use : memoryUses_) {
    used.insert(use.number);
    const auto store = firstStores.find(use.number);
    if (store == firstStores.end()) {
      Add(kError, use.section, use.key, use.token + " is used, but no storing key stores it");
    } else if (store->second->order > use.order) {
      Add(kError, use.section, use.key,
          use.token + " is used before " + Bracketed(store->second->section) + " stores it");
    }
  }
  for (const TMemoryStore& store : memoryStores_) {
    // Asks only whether the slot is read anywhere, not whether it is read after this store.
    if (used.count(store.slot) == 0) Add(kWarning, store.section, store.key, "the stored value is never used");
  }
}

std::vector<TCheckFinding> TInstructionCheck::InFileOrder() const {
  std::unordered_map<std::string, size_t> places; // "section" and "section\nkey", lower case
  const std::vector<std::string> sections = ini_.SectionNames();
  for (size_t s = 0; s < sections.size(); ++s) {
    const std::string section = Lower(sections[s]);
    // The section's number sits above bit 20 and its keys count from 1 below it: key index 4 of
    // section index 2 gets (3 << 20) + 5 = 3145733, just after the section's own 3145728. For a
    // repeated name try_emplace keeps the first place.
    places.try_emplace(section, (s + 1) << 20);
    const std::vector<std::string> keys = ini_.Keys(sections[s]);
    for (size_t k = 0; k < keys.size(); ++k)
      places.try_emplace(section + '\n' + Lower(keys[k]), ((s + 1) << 20) + k + 1);
  }
  auto place = [&](const TCheckFinding& finding) {
    const auto key = places.find(Lower(finding.Section) + '\n' + Lower(finding.Key));
    // A key the section does not hold falls back to the section's place, and a section the file
    // does not hold to 0, ahead of the sections that exist.
    if (!finding.Key.empty() && key != places.end()) return key->second;
    const auto section = places.find(Lower(finding.Section));
    return section != places.end() ? section->second : 0;
  };
  std::vector<std::pair<size_t, TCheckFinding>> placed;
  std::set<std::tuple<TLogLevel, std::string, std::string, std::string>> seen;
  for (const TCheckFinding& f : findings_) {
    // Findings that differ only in the letter case of section or key are kept once, as when one
    // key uses the same unset token twice.
    if (seen.insert({f.Level, Lower(f.Section), Lower(f.Key), f.Message}).second) placed.emplace_back(place(f), f);
  }
  // The sort has to be stable so that findings about one key stay in the order they were added.
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TCheckFinding> ordered;
  for (auto& [where, finding] : placed) ordered.push_back(std::move(finding));
  return ordered;
}

} // namespace kestrun::check

namespace kestrun {

std::vector<TCheckFinding> CheckInstructions(const common::IniFile& instructions,
                                             const std::filesystem::path& dataFolder) {
  return check::TInstructionCheck(instructions, Parse(instructions), dataFolder).Run();
}

} // namespace kestrun
