/*
 * Tells, from the parsed instruction file alone, where a run would fail, skip something or do
 * other than the file suggests. FindingsOfFile builds a TFileFindings, whose Run goes over
 * sections, lines and settings and then list by list. These passes append to one shared vector, so
 * the order of the calls is the order of the report. A list pass checks the name an entry gives,
 * then the section it names, then that section's keys, and gives up an entry once the rest would
 * mean nothing. TFieldSectionFindings adds to the same vector for the field sections of GFF files.
 */
#include "patcher/instructions/InstructionFindings.h"

#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/formats/UERFFile.h"
#include "patcher/instructions/FieldSectionFindings.h"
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

std::string NumberedSuggestion(std::string_view key, const std::vector<std::string>& words) {
  // The digits at the end are cut off before the search, so they do not count as misspelling, and
  // put back afterwards: for "StrRaf12" the search sees "StrRaf", and if "StrRef" is the nearest
  // word the text offers "StrRef12".
  size_t stem = key.size();
  while (stem > 0 && key[stem - 1] >= '0' && key[stem - 1] <= '9') --stem;
  const std::optional<std::string> nearest = common::NearestName(key.substr(0, stem), words);
  return nearest ? "; did you mean " + Quoted(*nearest + std::string(key.substr(stem))) + "?" : std::string();
}

std::optional<std::string> TrailingComment(std::string_view value) {
  // Starts at 1 because the character before the ";" must be a blank: "5 ; note" gives "; note",
  // while "a;b" and ";b" give nothing.
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) return std::string(value.substr(i));
  }
  return std::nullopt;
}

std::optional<int32_t> Int32OfDigits(std::string_view digits) {
  const std::optional<uint32_t> number = common::DigitsToUInt32(digits);
  // Compared as unsigned before the cast, so 2147483647 passes and 2147483648 gives nothing
  // instead of turning negative.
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
  // These are the codes that RepeatedSections, EveryLine and Settings add. A new code used by one
  // of them must be listed here too, or it falls to the default and counts as a list finding.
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
  explicit TFileFindings(const common::IniFile& instructions)
      : ini_(instructions), extended_(IsExtendedForm(instructions)) {}

  // Callable only on an rvalue, because the last step moves the result out and leaves the object
  // spent. The first three passes give the findings IsFileFinding accepts, so they must stay ahead
  // of the lists.
  std::vector<TInstructionFinding> Run() && {
    RepeatedSections();
    EveryLine();
    Settings();
    TalkTable();
    GffFiles();
    Scripts();
    HackFiles();
    InstallFolders();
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
      // A fresh map for each section, so the same key in two sections is no repeat.
      std::unordered_map<std::string, std::string> firstValues;
      for (const common::IniFile::KeyValue& line : ini_.WrittenEntries(section)) {
        if (const std::optional<std::string> comment = TrailingComment(line.value)) {
          Add(llWarning, section, line.key,
              "the value ends in " + Quoted(*comment) +
                  ", which a run reads as part of it: a comment needs a line of its own",
              TFindingCode::TrailingComment);
        }
        // try_emplace leaves an existing entry alone, so later lines are compared with the first
        // value, not with the line before: for a=1, a=2, a=2 the second and third lines are both
        // errors, while a=1, a=1 gives only a warning.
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
    // Two reads with different defaults tell a number from a fallback: an unreadable value gives 0
    // and then 1, so both tests fail, while a written 0 differs from the second default and a
    // written 1 from the first.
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
    // The default of false makes an absent setting count like one written as 0, so both are
    // reported.
    if (!ini_.ReadBool(kSettingsSection, kFileExistsSetting, false)) {
      Add(llError, kSettingsSection, WrittenKey(ini_, kSettingsSection, kFileExistsSetting),
          "a run starts only with " + std::string(kFileExistsSetting) + "=1", TFindingCode::RunDoesNotStart);
    }
  }

  // False after a finding when an entry's name is given but is no plain file name.
  bool PlainFileName(const std::string& name, std::string_view list, std::string_view key) {
    // An empty name passes without a finding, so a true result does not mean that there is a name.
    if (name.empty() || common::IsPlainFileName(name)) return true;
    Add(llError, list, key, NoPlainFileName(name), TFindingCode::NoPlainFileName);
    return false;
  }

  bool NeedSection(const std::string& name, std::string_view list, std::string_view key, std::string_view consequence) {
    if (ini_.SectionExists(name)) return true;
    Add(llWarning, list, key, MissingSection(name, consequence), TFindingCode::MissingSection);
    return false;
  }

  void UnknownKey(std::string_view section, std::string_view key, std::string suggestion) {
    Add(llWarning, section, key, "no run reads this key" + suggestion, TFindingCode::UnknownKey);
  }

  void TalkTable() {
    for (const std::string& key : UniqueKeys(ini_, kTLKListSection)) {
      const std::string value = ini_.ReadString(kTLKListSection, key);
      if (common::StartsWithIgnoreCase(key, kStrRefKeyPrefix)) {
        StrRefToken(key, value);
      } else if (common::StartsWithIgnoreCase(key, kReplaceKeyPrefix)) {
        ReplacementTable(key, value);
      } else {
        UnknownKey(kTLKListSection, key,
                   NumberedSuggestion(key, {std::string(kStrRefKeyPrefix), std::string(kReplaceKeyPrefix)}));
      }
    }
  }

  void StrRefToken(const std::string& key, const std::string& value) {
    const std::string_view digits = std::string_view(key).substr(kStrRefKeyPrefix.size());
    if (!common::IsDigits(digits)) {
      UnknownKey(kTLKListSection, key, ": a token is \"StrRef\" followed by digits");
    } else if (!common::IsDigits(value)) {
      Add(llWarning, kTLKListSection, key, Quoted(value) + " is no entry index: the token is not set",
          TFindingCode::NoEntryIndex);
    } else if (!Int32OfDigits(digits) || !Int32OfDigits(value)) {
      // The size test comes last because Int32OfDigits also gives nothing for text that is no
      // number. Here both parts are known to be digits, so nothing means too large, as with
      // 2147483648. It is an error because it ends the run, where a bad value only loses one
      // token.
      Add(llError, kTLKListSection, key, "a number beyond 2147483647: the run ends here", TFindingCode::NumberTooLarge);
    }
  }

  void ReplacementTable(const std::string& key, const std::string& table) {
    if (!PlainFileName(table, kTLKListSection, key)) return;
    if (!NeedSection(table, kTLKListSection, key, ": no entry is replaced from it")) return;
    for (const std::string& line : UniqueKeys(ini_, table)) {
      if (!common::IsDigits(line) || !common::IsDigits(ini_.ReadString(table, line))) {
        Add(llWarning, table, line, "a StrRef and an entry index are expected: the line is skipped",
            TFindingCode::SkippedLine);
      }
    }
  }

  void GffFiles() {
    for (const common::IniFile::KeyValue& listed : ini_.Entries(kGFFListSection)) {
      const std::string& section = listed.value;
      if (!PlainFileName(section, kGFFListSection, listed.key)) continue;
      if (!NeedSection(section, kGFFListSection, listed.key,
                       ": the GFF list ends here, and the files after it are not patched")) {
        // Leaves the whole list, as the run does: with three files listed and the second one's
        // section missing, the third gets no findings. A bad file name above skips only its own
        // entry.
        return;
      }
      Placement(section);
      for (const common::IniFile::KeyValue& entry : ini_.Entries(section)) FieldPath(section, entry);
      if (extended_) fieldSections_.Walk(section);
    }
  }

  void FieldPath(const std::string& section, const common::IniFile::KeyValue& entry) {
    // In the extended form these keys are no field paths: Placement and the field-section walk
    // report on them. In the early form they fall through and are judged like any other field
    // path.
    if (extended_ && (IsPlacementKey(entry.key) || IsAddFieldKey(entry.key))) return;
    if (entry.key.empty()) {
      Add(llWarning, section, entry.key, "a field path is expected: the line is skipped", TFindingCode::SkippedLine);
    } else if (entry.value.empty() && !extended_) {
      Add(llWarning, section, entry.key, "an empty value is skipped in an early-form file, which empties no field",
          TFindingCode::EmptyValue);
    }
  }

  // Where a GFF or sound-set section puts its file, in the extended form: its placement keys, its
  // destination and the name of the mod's copy.
  void Placement(const std::string& section) {
    if (!extended_) return;
    for (const std::string& key : UniqueKeys(ini_, section)) {
      // Only a key that has the form of a placement key without being a known one is reported
      // here; the other keys are left to the caller's own loop over the section.
      if (IsPlacementKey(key) && !IsKnownPlacementKey(key))
        UnknownKey(section, key, Suggestion(key, Names(kPlacementKeys)));
    }
    Destination(section);
    PlainFileName(ini_.ReadString(section, kFilenameKey), section, WrittenKey(ini_, section, kFilenameKey));
  }

  void Destination(const std::string& section) {
    const std::string destination = ini_.ReadString(section, kDestinationKey);
    // Override needs no path test. An archive must both be named as one and stay below the game
    // folder, so an archive path that leads out of it is reported.
    if (NamesOverride(destination) || (NamesArchive(destination) && common::IsSafeRelativePath(destination))) return;
    Add(llError, section, WrittenKey(ini_, section, kDestinationKey),
        Quoted(destination) + " is neither override nor an archive below the game folder: the file is skipped",
        TFindingCode::BadDestination);
  }

  void Scripts() {
    for (const common::IniFile::KeyValue& listed : ini_.Entries(kCompileListSection)) {
      const std::string& name = listed.value;
      if (!PlainFileName(name, kCompileListSection, listed.key)) continue;
      // A name of four characters that ends in ".nss" is the bare extension, so it names no
      // script.
      if (!common::EndsWithIgnoreCase(name, ".nss") || name.size() == 4) {
        Add(llError, kCompileListSection, listed.key, Quoted(name) + " is no script source (.nss): it is skipped",
            TFindingCode::NoScriptSource);
        continue;
      }
      // A script's own section is optional, so its absence gives no finding, unlike that of a GFF
      // file's section.
      if (!ini_.SectionExists(name)) continue;
      for (const std::string& key : UniqueKeys(ini_, name)) {
        if (!common::EqualsIgnoreCase(key, kDestinationKey))
          UnknownKey(name, key, Suggestion(key, {std::string(kDestinationKey)}));
      }
      Destination(name);
    }
  }

  void InstallFolders() {
    const std::vector<common::IniFile::KeyValue> lists = ini_.Entries(kInstallListSection);
    // Reported once for the list, and only when it has entries. The loop below still checks them,
    // so their findings appear as well.
    if (!lists.empty() && !ini_.ReadBool(kSettingsSection, kInstallerModeSetting, false)) {
      Add(llWarning, kInstallListSection, "",
          "the install list runs only in installer mode (" + std::string(kInstallerModeSetting) +
              "=1): no file is installed",
          TFindingCode::NotInstallerMode);
    }
    for (const common::IniFile::KeyValue& list : lists) {
      // Here the key names the section and the value says where its files go: "files1=Override"
      // makes [files1] the list of files for Override. In the GFF, binary patch and sound-set
      // lists the value names the section.
      const std::string& destination = list.value;
      if (!common::IsSafeRelativePath(destination)) {
        Add(llError, kInstallListSection, list.key,
            Quoted(destination) + " is no install location below the game folder: its files are not installed",
            TFindingCode::NoInstallFolder);
        continue;
      }
      if (!NeedSection(list.key, kInstallListSection, list.key, ": no file is installed")) continue;
      for (const common::IniFile::KeyValue& entry : ini_.Entries(list.key)) {
        // The name test stands first because it also reports, and its result guards the second: a
        // resource name is checked only for a plain file name that goes into an archive.
        if (PlainFileName(entry.value, list.key, entry.key) && NamesArchive(destination)) ResourceName(list.key, entry);
      }
    }
  }

  void ResourceName(const std::string& list, const common::IniFile::KeyValue& entry) {
    const std::string& file = entry.value;
    const std::optional<TResourceName> name = ResourceNameOfFile(file);
    // The cases run from worst to mildest: no known type, no usable name, a name that is merely
    // too long. Only the last is a warning, since the file is still installed.
    if (!name) {
      Add(llError, list, entry.key, Quoted(file) + " has no resource type an archive knows: it is not installed",
          TFindingCode::NoResourceName);
    } else if (name->resRef.empty()) {
      Add(llError, list, entry.key,
          Quoted(file) + " does not fit a resource name of 1 to 16 characters: it is not installed",
          TFindingCode::NoResourceName);
    } else if (!IsResRef(name->resRef)) {
      Add(llWarning, list, entry.key,
          Quoted(file) + " is longer than a resource name of 16 characters: it is placed under its first 16",
          TFindingCode::LongResourceName);
    }
  }

  void HackFiles() {
    for (const common::IniFile::KeyValue& listed : ini_.Entries(kHACKListSection)) {
      const std::string& file = listed.value;
      // Tested ahead of the plain-name check, so a short name, an empty one included, gives just
      // this finding: "a.2d" has four characters and stops here, "ab.2d" has five and goes on.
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
      // As the first key it is accepted without a look at its value. In any place it is no offset,
      // so the tests below are left out.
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
    // The key is known to be digits here, so a failed conversion means too large. The value is
    // then not looked at, as the run ends at this line anyway.
    if (!Int32OfDigits(entry.key)) {
      Add(llError, file, entry.key, "an offset beyond 2147483647: the run ends here", TFindingCode::NumberTooLarge);
    } else if (!IsToken(entry.value) && !common::IsDigits(entry.value)) {
      // The file alone does not tell what number a token stands for, so tokens pass both value
      // tests.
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
      Placement(section);
      for (const common::IniFile::KeyValue& entry : ini_.Entries(section)) {
        // Passed over in either form, so they are not taken for misspelt slot names; Placement has
        // dealt with them in the extended form.
        if (IsPlacementKey(entry.key)) continue;
        if (!SSFSlotOfName(entry.key)) {
          Add(llWarning, section, entry.key, "names no sound slot: the key is skipped" + Suggestion(entry.key, slots),
              TFindingCode::NoSoundSlot);
        } else if (!IsToken(entry.value) && !common::DigitsToUInt32(entry.value)) {
          // Unlike a byte offset, a StrRef may use the full unsigned 32-bit range: 3000000000 is
          // accepted here, though Int32OfDigits would refuse it.
          Add(llWarning, section, entry.key, Quoted(entry.value) + " is no StrRef: the slot is not set",
              TFindingCode::NoStrRef);
        }
      }
    }
  }

  const common::IniFile& ini_;
  bool extended_;
  std::vector<TInstructionFinding> found_;
  // Must be declared after `ini_`, whose reference has to be set before it is passed on. It
  // appends straight to `found_`, so its findings fall in place among this object's own; a copied
  // TFileFindings would have it still writing to the first object's vector.
  TFieldSectionFindings fieldSections_{ini_, found_};
};

} // namespace

std::vector<TInstructionFinding> FindingsOfFile(const common::IniFile& instructions) {
  return TFileFindings(instructions).Run();
}

} // namespace kestrun
