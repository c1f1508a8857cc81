#pragma once

#include "common/IniFile.h"

namespace kestrun {

// True when the instruction file uses the extended form that published mods write: a [Settings]
// key "LookupGameFolder", "LookupGameNumber" or "SaveProcessedScripts"; a [CompileList] or
// [SSFList] section; a "Replace" key in [TLKList]; a "!Destination", "!Filename", "!ReplaceFile" or
// "AddField" key in the section of a [GFFList] file; or an [InstallList] destination that names an
// archive (".mod", ".erf", ".sav"). A file in the early form keeps every early-form behaviour.
bool IsExtendedForm(const common::IniFile& instructions);

} // namespace kestrun
