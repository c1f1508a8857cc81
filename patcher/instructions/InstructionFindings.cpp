#include "patcher/instructions/InstructionFindings.h"

#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/formats/USSFFile.h"
#include "patcher/instructions/InstructionForm.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/instructions/MemoryTokens.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

namespace kestrun {

namespace findings {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Bracketed(std::string_view section) { return "[" + std::string(section) + "]"; }

std::string Lower(std::string_view text) { return common::ToLowerAscii(text); }

std::vector<std::string> Names(std::span<const std::string_view> names) { return {names.begin(), names.end()}; }

bool EqualsAnyIgnoreCase(std::string_view key, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [key](std::string_view name) { return common::EqualsIgnoreCase(key, name); });
}

std::string Suggestion(std::string_view name, const std::vector<std::string>& candidates) {
  const std::optional<std::string> nearest = common::NearestName(name, candidates);
  return nearest ? "; did you mean " + Quoted(*nearest) + "?" : std::string();
}

std::optional<std::string> TrailingComment(std::string_view value) {
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) return std::string(value.substr(i));
  }
  return std::nullopt;
}

std::optional<int32_t> Int32OfDigits(std::string_view digits) {
  const std::optional<uint32_t> number = common::DigitsToUInt32(digits);
  if (!number || *number > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return static_cast<int32_t>(*number);
}

std::string NoPlainFileName(std::string_view name) {
  return Quoted(name) + " is no plain file name: the entry is skipped";
}

std::string MissingSection(std::string_view name, std::string_view consequence) {
  return "the section " + Bracketed(name) + " is missing" + std::string(consequence);
}

std::vector<std::string> UniqueKeys(const common::IniFile& instructions, std::string_view section) {
  std::vector<std::string> keys;
  std::set<std::string> seen;
  for (const std::string& key : instructions.Keys(section)) {
    if (seen.insert(Lower(key)).second) keys.push_back(key);
  }
  return keys;
}

std::string WrittenKey(const common::IniFile& instructions, std::string_view section, std::string_view name) {
  for (const std::string& key : instructions.Keys(section)) {
    if (common::EqualsIgnoreCase(key, name)) return key;
  }
  return std::string(name);
}

} // namespace findings

bool IsFileFinding(TFindingCode code) {
  switch (code) {
    case TFindingCode::RepeatedSection:
    case TFindingCode::RepeatedKey:
    case TFindingCode::RepeatedKeyValue:
    case TFindingCode::TrailingComment:
    case TFindingCode::UnknownSetting:
    case TFindingCode::SettingNoNumber:
    case TFindingCode::RunDoesNotStart:
      return true;
    default:
      return false;
  }
}

namespace {

using namespace findings;

class TFileFindings {
public:
  explicit TFileFindings(const common::IniFile& instructions) : ini_(instructions) {}

  std::vector<TInstructionFinding> Run() && {
    RepeatedSections();
    EveryLine();
    Settings();
    HackFiles();
    SoundSets();
    return std::move(found_);
  }

private:
  void Add(TLogLevel level, std::string_view section, std::string_view key, std::string message, TFindingCode code) {
    found_.push_back({level, std::string(section), std::string(key), std::move(message), code});
  }

  void RepeatedSections() {
    for (const std::string& section : ini_.IgnoredSections()) {
      Add(llError, section, "",
          "the section is repeated: a run reads only the first " + Bracketed(section) +
              ", so the keys of this one are lost",
          TFindingCode::RepeatedSection);
    }
  }

  void EveryLine() {
    for (const std::string& section : ini_.SectionNames()) {
      std::unordered_map<std::string, std::string> firstValues;
      for (const common::IniFile::KeyValue& line : ini_.WrittenEntries(section)) {
        if (const std::optional<std::string> comment = TrailingComment(line.value)) {
          Add(llWarning, section, line.key,
              "the value ends in " + Quoted(*comment) +
                  ", which a run reads as part of it: a comment needs a line of its own",
              TFindingCode::TrailingComment);
        }
        const auto [first, isFirst] = firstValues.try_emplace(Lower(line.key), line.value);
        if (isFirst) continue;
        if (first->second == line.value) {
          Add(llWarning, section, line.key, "the key is repeated", TFindingCode::RepeatedKey);
        } else {
          Add(llError, section, line.key,
              "the key is repeated with the value " + Quoted(line.value) +
                  ", which is never used: every occurrence of a key takes its first value, " + Quoted(first->second),
              TFindingCode::RepeatedKeyValue);
        }
      }
    }
  }

  // A number setting a run reads as written: it gives the same number whatever the default.
  bool ReadsAsNumber(std::string_view key) const {
    return ini_.ReadInteger(kSettingsSection, key, 0) != 0 || ini_.ReadInteger(kSettingsSection, key, 1) != 1;
  }

  void Settings() {
    std::vector<std::string> known = Names(kNumberSettings);
    known.insert(known.end(), std::begin(kTextSettings), std::end(kTextSettings));
    for (const std::string& key : UniqueKeys(ini_, kSettingsSection)) {
      if (!EqualsAnyIgnoreCase(key, kNumberSettings) && !EqualsAnyIgnoreCase(key, kTextSettings)) {
        Add(llWarning, kSettingsSection, key, "no run reads this setting" + Suggestion(key, known),
            TFindingCode::UnknownSetting);
      } else if (EqualsAnyIgnoreCase(key, kNumberSettings) && !ReadsAsNumber(key)) {
        Add(llWarning, kSettingsSection, key,
            Quoted(ini_.ReadString(kSettingsSection, key)) + " is no number: a run takes the default",
            TFindingCode::SettingNoNumber);
      }
    }
    if (!ini_.ReadBool(kSettingsSection, kFileExistsSetting, false)) {
      Add(llError, kSettingsSection, WrittenKey(ini_, kSettingsSection, kFileExistsSetting),
          "a run starts only with " + std::string(kFileExistsSetting) + "=1", TFindingCode::RunDoesNotStart);
    }
  }

  // False after a finding when an entry's name is given but is no plain file name.
  bool PlainFileName(const std::string& name, std::string_view list, std::string_view key) {
    if (name.empty() || common::IsPlainFileName(name)) return true;
    Add(llError, list, key, NoPlainFileName(name), TFindingCode::NoPlainFileName);
    return false;
  }

  bool NeedSection(const std::string& name, std::string_view list, std::string_view key, std::string_view consequence) {
    if (ini_.SectionExists(name)) return true;
    Add(llWarning, list, key, MissingSection(name, consequence), TFindingCode::MissingSection);
    return false;
  }

  void HackFiles() {
    for (const common::IniFile::KeyValue& listed : ini_.Entries(kHACKListSection)) {
      const std::string& file = listed.value;
      if (file.size() <= 4) {
        Add(llWarning, kHACKListSection, listed.key, "a run ignores a file name of four characters or fewer",
            TFindingCode::ShortFileName);
        continue;
      }
      if (!PlainFileName(file, kHACKListSection, listed.key)) continue;
      if (!NeedSection(file, kHACKListSection, listed.key, ": it is not patched")) continue;
      const std::vector<common::IniFile::KeyValue> offsets = ini_.Entries(file);
      for (size_t i = 0; i < offsets.size(); ++i) Offset(file, offsets[i], i == 0);
    }
  }

  void Offset(const std::string& file, const common::IniFile::KeyValue& entry, bool first) {
    if (common::EqualsIgnoreCase(entry.key, kHackReplaceFileKey)) {
      if (!first) {
        Add(llWarning, file, entry.key, "a run reads this key only as the first key of the section: here it is skipped",
            TFindingCode::MisplacedKey);
      }
      return;
    }
    if (!common::IsDigits(entry.key)) {
      Add(llWarning, file, entry.key,
          "a run reads only byte offsets in digits here: the key is skipped" +
              Suggestion(entry.key, {std::string(kHackReplaceFileKey)}),
          TFindingCode::NoOffset);
      return;
    }
    if (!Int32OfDigits(entry.key)) {
      Add(llError, file, entry.key, "an offset beyond 2147483647: the run ends here", TFindingCode::NumberTooLarge);
    } else if (!IsToken(entry.value) && !common::IsDigits(entry.value)) {
      Add(llWarning, file, entry.key, Quoted(entry.value) + " is no number: the offset is skipped",
          TFindingCode::NoNumber);
    } else if (!IsToken(entry.value) && !Int32OfDigits(entry.value)) {
      Add(llError, file, entry.key, "a value beyond 2147483647: the run ends here", TFindingCode::NumberTooLarge);
    }
  }

  void SoundSets() {
    std::vector<std::string> slots;
    for (size_t slot = 0; slot < kSSFGameSlotCount; ++slot) slots.push_back(SSFSlotName(slot));
    for (const common::IniFile::KeyValue& listed : ini_.Entries(kSSFListSection)) {
      const std::string& section = listed.value;
      if (!PlainFileName(section, kSSFListSection, listed.key)) continue;
      if (!NeedSection(section, kSSFListSection, listed.key, ": the sound set is not changed")) continue;
      for (const common::IniFile::KeyValue& entry : ini_.Entries(section)) {
        if (IsPlacementKey(entry.key)) continue;
        if (!SSFSlotOfName(entry.key)) {
          Add(llWarning, section, entry.key, "names no sound slot: the key is skipped" + Suggestion(entry.key, slots),
              TFindingCode::NoSoundSlot);
        } else if (!IsToken(entry.value) && !common::DigitsToUInt32(entry.value)) {
          Add(llWarning, section, entry.key, Quoted(entry.value) + " is no StrRef: the slot is not set",
              TFindingCode::NoStrRef);
        }
      }
    }
  }

  const common::IniFile& ini_;
  std::vector<TInstructionFinding> found_;
};

} // namespace

std::vector<TInstructionFinding> FindingsOfFile(const common::IniFile& instructions) {
  return TFileFindings(instructions).Run();
}

} // namespace kestrun
