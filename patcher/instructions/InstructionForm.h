#pragma once

#include "common/IniFile.h"
#include "patcher/instructions/FieldSections.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// True when the instruction file uses the extended form that published mods write: a [Settings]
// key "LookupGameFolder", "LookupGameNumber" or "SaveProcessedScripts"; a [CompileList] or
// [SSFList] section; a "Replace" key in [TLKList]; a "!Destination", "!Filename", "!ReplaceFile" or
// "AddField" key in the section of a [GFFList] file; or an [InstallList] destination that names an
// archive (".mod", ".erf", ".sav"). A file in the early form keeps every early-form behaviour.
bool IsExtendedForm(const common::IniFile& instructions);
// True when a destination path names an archive file: its last part ends in ".mod", ".erf" or ".sav"
// (any letter case), a trailing separator or not.
bool NamesArchive(std::string_view destination);
// True for a key of a file section that says where the file is ("!Destination", "!Filename",
// "!ReplaceFile") rather than naming what to change in it.
bool IsPlacementKey(std::string_view key);
// True for "!Destination", "!Filename" and "!ReplaceFile" (any letter case): the placement keys a
// run reads.
bool IsKnownPlacementKey(std::string_view key);
// True when a "!Destination" value names the override folder: empty (the default) or "override" in
// any letter case, a trailing separator or not.
bool NamesOverride(std::string_view destination);

// The sections of an extended-form instruction file that no list uses, in file order: neither one
// of the lists and [Settings], nor a section a list names (a table's, file's, folder's or
// replacement table's section, a modifier section, a section an "AddField" key names at any depth).
// A published mod's section that nothing here reads is then a line in the log rather than silence.
std::vector<std::string> UnusedSections(const common::IniFile& instructions);

} // namespace kestrun
