#pragma once

#include "common/FileSystem.h"
#include "patcher/engine/ArchiveDestination.h"
#include "patcher/engine/ListWorker.h"
#include "patcher/engine/RunContext.h"
#include "patcher/formats/UGFFHandler.h"
#include "patcher/instructions/Instructions.h"
#include "patcher/twoda/ModifierHost.h"
#include "patcher/twoda/TwoDAModifiers.h"
#include "patcher/twoda/U2DAEdit.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// One worker per list of the instruction file, each defined in its list's file. The run's driver
// (TKestrun) runs them in the order of the form; each gets the run context by reference.

namespace kestrun {

// [TLKList] (TLKList.cpp): loads the StrRef token table, then appends "append.tlk" to "dialog.tlk"
// and "appendf.tlk" to "dialogf.tlk". Tokens without either append file are an error line and are
// emptied from the table, so every use of one warns. Then the "Replace" keys.
class TTLKListWorker : private TListWorker {
public:
  explicit TTLKListWorker(TRunContext& context) : TListWorker(context) {}
  void Run();
  // The first step: the StrRef token table emptied and filled from the well-formed rows of [TLKList]
  // ("StrRef" + digits = digits), in file order.
  void LoadStrRefTokens();
  // Kind 1: "append.tlk" onto "dialog.tlk"; kind 2: "appendf.tlk" onto "dialogf.tlk". A token given
  // an entry the game's table already held keeps it through the second kind. Raises EAbort 1
  // when the user gives no talk table; passes on the locator's and the talk-table handler's failures.
  void AppendTalkTable(int32_t kind);
  // The "Replace" keys of [TLKList], after the appends: each names a talk table of the data folder
  // whose section maps StrRefs of "dialog.tlk" to entries of that table, which overwrite them. A bad
  // line, a missing or unreadable table or section costs only itself (a warning or error line); the
  // game's table is backed up and saved once, only when an entry was replaced. Raises what
  // AppendTalkTable raises for the game's table.
  void ReplaceTalkTableEntries();

private:
  // Locates the game's talk table `target` and gives its path; empties the token table and raises
  // EAbort 1 after an error line when the user gives none.
  std::string LocateTalkTable(const std::string& target);

  TStrRefList& strRefTokens_ = context_.Values().StrRefTokens();
  const std::string& appendTLKPath_ = context_.AppendTLKPath();
  const std::string& appendFTLKPath_ = context_.AppendFTLKPath();
  const std::string& dataFolder_ = context_.DataFolder();
  TJournalRecorder& journal_ = context_.Journal();
};

// The 2DA modifiers' view of the run: its log and tokens, the current file, the instruction file and
// the table the 2DA list has loaded.
class TRunModifierHost final : public TModifierHost {
public:
  TRunModifierHost(TRunContext& context, T2DAHandler& table) : context_(context), table_(table) {}

  void WriteLog(const std::string& text, uint32_t level) override { context_.WriteLog(text, level); }
  bool IsStrRefToken(const std::string& value) const override { return context_.Values().IsStrRefToken(value); }
  int32_t LookupStrRefToken(const std::string& value) override { return context_.Values().LookupStrRefToken(value); }
  std::string SubstituteMemoryToken(const std::string& value) override {
    return context_.Values().SubstituteMemoryToken(value);
  }
  std::string& MemorySlotForKey(const std::string& key) override { return context_.Values().MemorySlotForKey(key); }
  const common::IniFile& Instructions() const override { return context_.Instructions(); }
  const std::string& CurrentFile() const override { return context_.CurrentFile(); }
  bool ExtendedForm() const override { return context_.ExtendedForm(); }
  const TSettings& Settings() const override { return context_.Settings(); }
  T2DAHandler& TwoDAHandler() override { return table_; }

private:
  TRunContext& context_;
  T2DAHandler& table_;
};

// [2DAList] (TwoDAList.cpp): each listed table located, loaded, changed by the modifiers its section
// names (in file order), backed up when due and saved. Passes on the locator's and the table
// handler's failures and those the modifiers raise.
class TTwoDAListWorker : private TListWorker {
public:
  explicit TTwoDAListWorker(TRunContext& context) : TListWorker(context) {}
  void Run();

private:
  T2DAHandler twoDAHandler_;
  TRunModifierHost host_{context_, twoDAHandler_};
  T2DAModifiers twoDAModifiers_{host_};
};

// [GFFList] (GFFList.cpp).
class TGFFListWorker : private TListWorker {
public:
  TGFFListWorker(TRunContext& context, TListFilePlacement& placement) : TListWorker(context), placement_(placement) {}
  void Run();

private:
  // Locates the file of one GFF list entry and patches it; nothing after a line when it is not found.
  void LocateAndPatchGffFile(const TListFileTarget& target, const std::vector<TEntry>& fields);
  // Applies the section's keys in order, field paths and (extended form) "AddField" keys mixed, and
  // saves the file once when anything changed.
  void PatchGffFile(const TLocatedFile& located, const std::vector<TEntry>& fields, const std::string& section);

  TListFilePlacement& placement_;
  // The one GFF handler of the list; each entry loads its file into it.
  TGFFFileHandler gffHandler_;
};

// [CompileList] (CompileList.cpp), extended form only: each listed script source ("File#" or
// "Replace#" = name.nss) has its "#2DAMEMORYn#" and "#StrRefn#" tokens replaced by their values
// and is compiled by the user's script compiler in a scratch folder that also holds the mod's
// other script sources; the compiled name.ncs is installed into override or the "!Destination" of
// the section [name.nss] (an archive too). "File#" leaves a compiled script already there with a
// warning, "Replace#" backs it up and replaces it. With no compiler, a compiled name.ncs that the
// mod ships is installed instead (a warning when the source holds tokens); else an error line.
// "SaveProcessedScripts=1" keeps the processed sources in the program folder's
// "processed_scripts". A script that does not compile is an error line with the compiler's output.
class TCompileListWorker : private TListWorker {
public:
  TCompileListWorker(TRunContext& context, TListFilePlacement& placement)
      : TListWorker(context), placement_(placement) {}
  void Run();

private:
  TListFilePlacement& placement_;
};

// [HACKList] (HACKList.cpp): each listed file of more than four characters patched by
// PatchBinaryFile.
class THACKListWorker : private TListWorker {
public:
  explicit THACKListWorker(TRunContext& context) : TListWorker(context) {}
  void Run();
  // Writes the 32-bit values of the target's offsets at their byte offsets of the located file
  // (big-endian when its name ends in "ncs") and replaces the file once, atomically: a failure
  // leaves it as it was. Raises common::EConvertError for an offset or value beyond 2147483647.
  void PatchBinaryFile(const THackTarget& target);
};

// [InstallList], installer mode only (InstallList.cpp): the mod's files copied unchanged into
// existing folders below the game folder, an existing file replaced only under a "replace" key and
// never when it ends in "exe" or "tlk", the player's file backed up first like every other. A
// destination that is not an existing folder below the game folder (a ".." part, an absolute path, a
// link leading out) costs its whole file list; a mod's file that is a link leading out of the data
// folder costs itself.
class TInstallListWorker : private TListWorker {
public:
  TInstallListWorker(TRunContext& context, TListFilePlacement& placement)
      : TListWorker(context), placement_(placement) {}
  void Run();

private:
  void InstallIntoArchive(const TInstallFolder& list);
  // The files of the install list `list` copied into `folder`, shown as `shownAs`.
  void InstallFilesOfList(const TInstallFolder& list, const std::filesystem::path& folder, const std::string& shownAs);
  // New files of the install list copied together: written one after the other, recorded by the
  // journal with one sync for all, then each renamed into place and its line logged. Copied one by
  // one, each would cost a sync of the journal of its own.
  struct TNewFileCopy {
    std::unique_ptr<common::TFileReplacement> File;
    std::filesystem::path Target;
    std::string Line;
  };
  // Commits the waiting copies. Called before any other line is logged, so that the log keeps the
  // order of the list.
  void CommitNewFileCopies();

  TListFilePlacement& placement_;
  std::vector<TNewFileCopy> newFileCopies_;
};

// [SSFList], extended form, after the HACK list (SSFList.cpp): each listed sound set located like a
// GFF file ("Replace" keys put the mod's copy in place first), its section's slots (by name, any
// letter case) set to StrRefs (numbers or tokens), backed up when due and saved. An unknown slot or
// a value that is no StrRef costs its key, a damaged sound set or a missing section its entry.
class TSSFListWorker : private TListWorker {
public:
  TSSFListWorker(TRunContext& context, TListFilePlacement& placement) : TListWorker(context), placement_(placement) {}
  void Run();

private:
  // Sets the entry's slots in the located sound set and saves it once when anything changed.
  void PatchSoundSet(const TLocatedFile& located, const TSoundSetTarget& entry);

  TListFilePlacement& placement_;
};

} // namespace kestrun
