#pragma once

#include "common/IniFile.h"
#include "patcher/log/LogLevel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// What a finding is about, for a caller that sorts or counts findings without reading their text.
enum class TFindingCode {
  RepeatedSection,  // a section written again, whose keys a run never reads
  RepeatedKey,      // a key written again with the same value
  RepeatedKeyValue, // a key written again with another value, which a run never uses
  TrailingComment,  // a value that ends in what looks like a comment
  UnknownSetting,   // a [Settings] key no run reads
  SettingNoNumber,  // a number setting whose value a run cannot read, taking the default
  RunDoesNotStart,  // no "FileExists=1": a run does not start
  // The entries of the lists, as far as the file alone tells:
  NoPlainFileName,  // an entry names no plain file name: a run skips it
  MissingSection,   // the section an entry names is missing
  ShortFileName,    // a patched file's name of four characters or fewer: a run ignores it
  MisplacedKey,     // a key a run reads only elsewhere in its section
  NoOffset,         // a binary patch's key that is no byte offset in digits
  NumberTooLarge,   // a number beyond 2147483647: the run ends there
  NoNumber,         // a binary patch's value that is no number: the offset is skipped
  NoSoundSlot,      // a sound set's key that names no slot
  NoStrRef,         // a sound slot's value that is no StrRef: the slot is not set
  UnknownKey,       // a key no run reads in its section
  NoEntryIndex,     // a talk-table token's value that is no entry index: the token is not set
  SkippedLine,      // a line a run cannot read (no field path, no StrRef and index): it is skipped
  EmptyValue,       // an early-form field line with an empty value, which a run skips
  NoScriptSource,   // a compile entry that names no script source (.nss)
  BadDestination,   // a destination that is neither override nor an archive below the game folder
  NoInstallFolder,  // an install list's location that is not below the game folder
  NotInstallerMode, // an install list in a file that does not run in installer mode
  NoResourceName,   // a file installed into an archive that makes no resource name there
  LongResourceName, // a file installed into an archive under the first 16 characters of its name
  NestsItself,      // a field section named again on its own chain of enclosing sections
  MisplacedField,   // a field its parent cannot take (no label in a struct, anything but a struct in a list)
  NoLanguage,       // a field section's language key that names no language id
  NoFieldType,      // a field section without a field type a run knows
  FieldNotAdded,    // a field section's label or value no field can take
  HoldsNoFields,    // "AddField" keys in a section whose field holds no fields
  Other,            // what the other list entries, the tokens and the data folder tell (the check's own)
};

// True for the codes of what a check reports before any list: the file's sections, its lines and
// [Settings].
bool IsFileFinding(TFindingCode code);

// One thing a run would do otherwise than the instruction file suggests, or could not do at all.
struct TInstructionFinding {
  TLogLevel Level = llWarning; // llWarning or llError
  std::string Section;         // the section it is about, spelled as written; empty for the file as a whole
  std::string Key;             // the key of that section, spelled as written; empty for the section as a whole
  std::string Message;
  TFindingCode Code = TFindingCode::Other;

  bool operator==(const TInstructionFinding&) const = default;
};

// What the instruction file alone tells: first repeated sections, then each line (a value ending in a
// comment, a repeated key) section by section, then the [Settings] keys and whether a run starts at
// all (IsFileFinding); then, list by list in the order a check walks them, what the file tells of
// the [TLKList], [GFFList], [CompileList], [HACKList], [InstallList] and [SSFList] entries (the
// placement keys and the field sections of the files' sections included). Raises nothing.
std::vector<TInstructionFinding> FindingsOfFile(const common::IniFile& instructions);

// The wording the findings share.
namespace findings {

std::string Quoted(std::string_view text);
std::string Bracketed(std::string_view section);
std::string Lower(std::string_view text);
std::vector<std::string> Names(std::span<const std::string_view> names);
bool EqualsAnyIgnoreCase(std::string_view key, std::span<const std::string_view> names);

// "; did you mean "X"?" for the candidate nearest to `name`, or nothing when none is near.
std::string Suggestion(std::string_view name, const std::vector<std::string>& candidates);
// The same for a key numbered at its end ("AdRow0"): the nearest word with the key's number.
std::string NumberedSuggestion(std::string_view key, const std::vector<std::string>& words);

// The comment a value seems to end in: from the first ";" that follows a blank.
std::optional<std::string> TrailingComment(std::string_view value);

// The keys of `section` in file order, each once (letter case ignored), spelled as first written.
std::vector<std::string> UniqueKeys(const common::IniFile& instructions, std::string_view section);

// A number written in digits that a run reads as a 32-bit integer; nothing when it does not fit.
std::optional<int32_t> Int32OfDigits(std::string_view digits);

// The texts of the findings on list entries that the file alone gives and the check repeats.
std::string NoPlainFileName(std::string_view name);
std::string MissingSection(std::string_view name, std::string_view consequence);

// The key of `section` that is `name` in any letter case, as written (`name` when there is none).
std::string WrittenKey(const common::IniFile& instructions, std::string_view section, std::string_view name);

} // namespace findings

} // namespace kestrun
