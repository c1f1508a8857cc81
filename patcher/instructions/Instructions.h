#pragma once

#include "common/IniFile.h"
#include "patcher/instructions/InstructionFindings.h"
#include "patcher/instructions/Settings.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrun {

// A key of an instruction file and the value a run reads for it (the first one written).
using TEntry = common::IniFile::KeyValue;

// A [TLKList] token: "StrRef" followed by digits, set to an entry index of the append files. The
// numbers are kept as the digits written: one beyond 32 bits ends the run where it reads the tokens.
struct TStrRefToken {
  std::string Key;
  std::string Number;
  std::string Index;
  bool operator==(const TStrRefToken&) const = default;
};

// A [TLKList] "Replace" entry: the mod's talk table whose entries replace the game's, and the lines
// of its section ("gameStrRef=entryIndex") in the order they are written.
struct TTalkTableReplacement {
  std::string Key;
  std::string File;
  std::vector<TEntry> Lines;
};

// [TLKList]: the tokens the appends set, in the order written (keys that are no token, or whose value
// is no entry index, left out), and the talk tables of replacements.
struct TTalkTableList {
  std::vector<TStrRefToken> Tokens;
  std::vector<TTalkTableReplacement> Replacements;
};

// A file of an install list: the key (one beginning "Replace" may replace a file of that name that is
// there), and the file's name.
struct TInstallFile {
  std::string Key;
  std::string File;
  bool Replace = false;
  bool operator==(const TInstallFile&) const = default;
};

// An [InstallList] entry: the key that names the list's section, the destination it installs into (a
// folder below the game folder or an archive), and the section's files in the order written.
struct TInstallFolder {
  std::string Key;
  std::string Destination;
  std::vector<TInstallFile> Files;
};

// A [CompileList] entry: its key (one beginning "Replace" may replace a compiled script of that name
// that is there), the script source's name, and the "!Destination" of the section of that name
// (empty when it has none).
struct TScriptEntry {
  std::string Key;
  std::string File;
  bool Replace = false;
  std::string Destination;
  bool operator==(const TScriptEntry&) const = default;
};

// A [2DAList] entry: the key that names the table, the table's file name, and its section's keys
// (the modifiers, each naming its modifier section), in the order they are written.
struct TTableTarget {
  std::string Key;
  std::string File;
  std::vector<TEntry> Modifiers;
};

// A [HACKList] entry: the key that names the file, the file's name, the keys of its section (byte
// offsets, and a first "replacefile") with their values, and whether the mod's copy replaces the
// file first (a "replacefile" that is true, comes first and is followed by another key).
struct THackTarget {
  std::string Key;
  std::string File;
  std::vector<TEntry> Offsets;
  bool ReplaceFile = false;
};

// Where a GFF or sound-set section puts its file. In the extended form its placement keys say so:
// "!Filename" (none or empty: the section's name), "!Destination" (empty: the override folder) and
// "!ReplaceFile" (the mod's copy is put in place first). An early-form file patches the file of the
// section's name in the override folder.
struct TFilePlacement {
  std::string FileName;
  std::string Destination;
  bool Replace = false;
  bool operator==(const TFilePlacement&) const = default;
};

// A [GFFList] entry: the key that names its section, the section, whether the section has keys (a run
// ends the list at one that has none), where its file goes, and the section's keys with their values
// in the order written: field paths and "AddField" keys, the extended form's placement keys left out.
struct TGffFileTarget {
  std::string Key;
  std::string Section;
  bool SectionFound = false;
  TFilePlacement Placement;
  std::vector<TEntry> Fields;
};

// A [SSFList] entry: the key that names the sound set (a "Replace" key puts the mod's copy in place
// first), its section, whether that section exists, where its file goes, and the section's slot keys
// with their values, its placement keys ("!Destination" and the like) left out.
struct TSoundSetTarget {
  std::string Key;
  std::string Section;
  bool ReplaceByList = false;
  bool SectionFound = false;
  TFilePlacement Placement;
  std::vector<TEntry> Slots;
};

// What an instruction file says, read once: its settings and form, and the lists the run works
// through in the order they are written. The AddField sections a GFF file's keys name are read by
// the field-section walk (WalkFieldSections).
struct TInstructions {
  TSettings Settings;
  bool ExtendedForm = false;
  // A [CompileList] section is there, whatever it names: the window then offers the script compiler.
  bool HasCompileList = false;
  TTalkTableList TalkTables;
  std::vector<TInstallFolder> InstallFolders;
  std::vector<TScriptEntry> Scripts;
  std::vector<TTableTarget> Tables;
  std::vector<TGffFileTarget> GffFiles;
  std::vector<THackTarget> HackFiles;
  std::vector<TSoundSetTarget> SoundSets;
  // What the file alone tells a run would do otherwise than it suggests (FindingsOfFile).
  std::vector<TInstructionFinding> Findings;
};

// Where `section` puts its file (see TFilePlacement), as a run of that form reads it.
TFilePlacement PlacementOf(const common::IniFile& instructions, const std::string& section, bool extendedForm);

// Reads `instructions` once into its model, with the reader's rules (letter case, first value of a
// repeated key, the key list's length). Raises nothing whatever the file holds.
TInstructions Parse(const common::IniFile& instructions);

// An instruction file as read and its model: read and parsed once, then shared by the window, the
// start action and the run.
struct TInstructionFile {
  std::shared_ptr<const common::IniFile> ini;
  std::shared_ptr<const TInstructions> model;
};

// `instructions` and the model Parse gives of it.
TInstructionFile ParsedFile(common::IniFile instructions);

} // namespace kestrun
