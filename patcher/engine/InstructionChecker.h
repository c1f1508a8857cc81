#pragma once

// The checker of instruction files, shared by the files that check one part each: InstructionCheck.cpp
// (names, tokens, the findings' order), InstructionCheckTables.cpp ([2DAList]
// and its modifiers), InstructionCheckFiles.cpp (the other lists and the GFF field sections).
// Engine-private.

#include "common/IniFile.h"
#include "common/Text.h"
#include "patcher/engine/InstructionCheck.h"
#include "patcher/instructions/InstructionForm.h"
#include "patcher/formats/UGFFHandler.h"
#include "patcher/instructions/FieldSections.h"
#include "patcher/instructions/Instructions.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::check {

namespace fs = std::filesystem;
using common::IniFile;

inline constexpr TLogLevel kWarning = llWarning;
inline constexpr TLogLevel kError = llError;
// Where a use of a token stands in the run: the 2DA list numbers its keys from 1 as it works them;
// every list that reads tokens after it stands at the end.
inline constexpr int64_t kAfterTables = std::numeric_limits<int64_t>::max();

using findings::Bracketed;
using findings::EqualsAnyIgnoreCase;
using findings::Lower;
using findings::Names;
using findings::Quoted;
using findings::Suggestion;

using findings::Int32OfDigits;
using findings::NumberedSuggestion;

// Which tokens a value is resolved for where it stands.
enum class TResolves { Both, MemoryOnly, StrRefOnly };

struct TTokenUse {
  std::string token;
  uint32_t number = 0;
  std::string section;
  std::string key;
  int64_t order = 0;
};

struct TMemoryStore {
  uint32_t slot = 0;
  std::string section;
  std::string key;
  int64_t order = 0;
};

// The table a 2DA list entry works on, as far as the data folder tells: the columns of the mod's
// copy and those its AddColumn modifiers add, in order.
struct TTable {
  std::string name;
  std::optional<std::vector<std::string>> columns;
  bool Unknown(std::string_view column) const {
    return columns && std::none_of(columns->begin(), columns->end(),
                                   [column](const std::string& c) { return common::EqualsIgnoreCase(c, column); });
  }
};

// One check of one instruction file, its model and its data folder: the model's findings come first,
// the parts note what they find and the tokens set and used, and Run gives the findings in the order
// of the file (CheckInstructions).
class TInstructionCheck : private TFieldVisitor {
public:
  TInstructionCheck(const IniFile& instructions, const TInstructions& model, fs::path dataFolder)
      : ini_(instructions), dataFolder_(std::move(dataFolder)), extended_(model.ExtendedForm) {
    for (const TInstructionFinding& finding : model.Findings) {
      (IsFileFinding(finding.Code) ? findings_ : modelFindings_).push_back(finding);
    }
  }

  std::vector<TCheckFinding> Run() {
    CheckTLKList();
    Check2DAList();
    CheckGFFList();
    CheckCompileList();
    CheckHACKList();
    CheckInstallList();
    CheckSSFList();
    CheckStrRefTokens();
    CheckMemoryTokens();
    CheckUnusedSections();
    // A finding of the model that no walk took is kept all the same.
    findings_.insert(findings_.end(), modelFindings_.begin(), modelFindings_.end());
    return InFileOrder();
  }

private:
  void Add(TLogLevel level, std::string_view section, std::string_view key, std::string message);

  // Moves the model's first finding with `code` at `section` and `key` that is not taken yet to the
  // findings, where the walk stands (so the order is that of one walk); true when there was one.
  // With TTake::Drop the finding is dropped instead: the walk skips what it is about, as a run does.
  enum class TTake { Keep, Drop };
  bool Take(std::string_view section, std::string_view key, TFindingCode code, TTake take = TTake::Keep);
  // Take for a missing section, which is noted as one a section name may have been meant for.
  bool TakeMissingSection(const std::string& name, std::string_view list, std::string_view key);

  void CheckUnusedSections();

  // --- Names an entry gives: files, sections ---

  // False after an error when `name` is no plain file name (a run skips the entry).
  bool PlainFileName(const std::string& name, std::string_view section, std::string_view key);
  bool InDataFolder(const std::string& name) const;

  bool NeedDataFile(const std::string& name, std::string_view section, std::string_view key, TLogLevel level,
                    std::string_view consequence);
  bool NeedSection(const std::string& name, std::string_view section, std::string_view key, TLogLevel level,
                   std::string_view consequence);

  std::string WrittenKey(std::string_view section, std::string_view name) const {
    return findings::WrittenKey(ini_, section, name);
  }

  // --- Tokens ---

  // Notes the token a value is when it stands where a run resolves one.
  void NoteValue(const std::string& value, std::string_view section, std::string_view key, TResolves resolves);

  // The slot a 2DAMEMORY token or storing key names (slot 1 for 0); slot 1 after a finding when it
  // names none, as a run takes it; nothing after a finding when the run would end on it.
  std::optional<uint32_t> MemorySlot(std::string_view token, std::string_view section, std::string_view key,
                                     std::string_view verb);
  void CheckStrRefTokens();

  void CheckMemoryTokens();

  std::vector<std::string> UniqueKeys(std::string_view section) const { return findings::UniqueKeys(ini_, section); }

  // --- [TLKList] ---

  void CheckTLKList();
  bool NoteStrRefSet(const std::string& key, const std::string& value);

  void CheckReplacementTable(const std::string& key, const std::string& table);

  // The entries of the data folder's replacement table; nothing after a finding when it cannot be read.
  std::optional<uint32_t> ReplacementEntryCount(const std::string& table, std::string_view listKey);

  // --- [2DAList] ---

  void Check2DAList();

  // The columns of the data folder's copy of the table, when the data folder has one.
  std::optional<std::vector<std::string>> DataFolderColumns(const std::string& name, std::string_view listKey);
  void CheckModifierKey(TTable& table, const IniFile::KeyValue& modifier);

  // An "ExclusiveColumn" after the key that made the row, in an early-form file.
  void LateExclusiveColumn(std::string_view section, std::string_view key);

  // True, after a finding, for a key that a run takes for a column label though it looks like a key
  // with a meaning of its own (its letter case differs).
  bool MisspeltSpecialKey(std::string_view section, std::string_view key);
  void CheckCell(const TTable& table, std::string_view section, const IniFile::KeyValue& cell,
                 std::span<const std::string_view> kindKeys);

  // A storing key of a row kind: slot noted, and the column it reads when the table is known.
  void CheckRowStore(const TTable& table, std::string_view section, const IniFile::KeyValue& store);
  void NoteStore(std::string_view section, std::string_view key);

  void CheckAddRow(TTable& table, const std::string& section);
  void CheckChangeRow(TTable& table, const std::string& section);

  // A ChangeRow identifier: true when it names a row (as far as the file tells).
  bool NamesRow(std::string_view section, const IniFile::KeyValue& identifier);
  void CheckCopyRow(TTable& table, const std::string& section);

  void CheckAddColumn(TTable& table, const std::string& section);
  void AddColumnTo(TTable& table, std::string_view section, const IniFile::KeyValue& label);

  void CheckAddColumnKey(std::string_view section, const IniFile::KeyValue& entry);

  // --- [GFFList] and the field sections ---

  void CheckGFFList();
  void CheckFieldPath(const std::string& section, const IniFile::KeyValue& entry);

  // Where a GFF or sound-set section puts its file, in the extended form. `listed` is the list's key
  // that names the section; a "Replace" key puts the mod's copy in place when `replaceByList`.
  void CheckPlacement(const std::string& section, const IniFile::KeyValue& listed, std::string_view list,
                      bool replaceByList);

  // Walks the "AddField" keys from a GFF file's section as a run adds them.
  void CheckFieldSections(const std::string& fileSection);
  void Missing(const TFieldLink& link) override;

  void Loop(const TFieldLink& link, const std::string& chain) override;

  // Each section is checked once, wherever it is named; its place in each.
  bool Enter(const TFieldLink& link, const TFieldSection& field, const TFieldSection* enclosing) override;
  void Leave(const TFieldSection& field) override { fieldsDone_.insert(Lower(field.name)); }
  void CheckFieldSection(const TFieldSection& field);

  // --- [CompileList] ---

  void CheckCompileList();
  void NoteScriptTokens(const std::string& name, std::string_view listKey);

  // --- [HACKList] ---

  void CheckHACKList();
  void CheckOffset(const std::string& file, const IniFile::KeyValue& entry);

  // --- [InstallList] ---

  void CheckInstallList();
  void CheckInstalledFile(const std::string& list, const IniFile::KeyValue& entry);

  // --- [SSFList] ---

  void CheckSSFList();

  // --- The findings in the order of the file ---

  // Each finding once (a modifier section named twice is checked twice), sorted by where its
  // section and its key first stand in the file; the file as a whole and missing sections first.
  std::vector<TCheckFinding> InFileOrder() const;
  const IniFile& ini_;
  fs::path dataFolder_;
  bool extended_;
  std::vector<TCheckFinding> findings_;
  std::vector<TCheckFinding> modelFindings_; // the model's findings on list entries, not taken yet
  std::vector<std::string> missingSections_;
  std::map<uint32_t, std::string> strRefSets_; // token number -> its [TLKList] key
  std::vector<TTokenUse> strRefUses_;
  std::vector<TMemoryStore> memoryStores_;
  std::vector<TTokenUse> memoryUses_;
  std::set<std::string> checkedFields_; // field sections checked, lower case
  std::set<std::string> fieldsDone_;    // of the GFF file's walk, lower case
  bool inTables_ = false;
  int64_t order_ = 0;
};

} // namespace kestrun::check
