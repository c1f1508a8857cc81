/*
 * Turns the script sources of an instruction list into compiled scripts and places them in
 * override or in an archive. Run hands the list to a TCompileList, whose Process collects the
 * usable sources, prepares a scratch folder when a compiler is set, and then takes the scripts one
 * by one through target check, compile and placement. Without a compiler, the compiled files
 * shipped with the mod take the place of the compile step. Archive checks, name clashes and
 * backups go through the TListFilePlacement passed in. An entry that fails is logged and skipped,
 * and the next one goes on.
 */
#include "common/FileSystem.h"
#include "common/CommandLine.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/ProcessRunner.h"
#include "common/ScratchFolder.h"
#include "common/Text.h"
#include "patcher/instructions/InstructionForm.h"
#include "patcher/engine/ScriptCompiler.h"
#include "patcher/engine/ListWorkers.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

// Below the program folder: the processed sources kept for the mod's author when the instruction
// file asks for them.
constexpr const char* kProcessedScriptsFolder = "processed_scripts";
constexpr std::string_view kSourceExtension = ".nss";
constexpr std::string_view kCompiledExtension = ".ncs";

// One entry of [CompileList].
struct TScript {
  std::string name;         // "x.nss" as listed
  std::string compiledName; // "x.ncs"
  fs::path source;          // the mod's source in the data folder
  std::string text;         // its bytes
  bool replace = false;     // a "Replace#" key
  std::string destination;  // the "!Destination" of its section
};

// Where a compiled script goes, and whether a file or resource of its name is already there.
struct TTarget {
  TResourceLocation where;
  bool exists = false;
};

// Whole seconds are shown as seconds and anything else in milliseconds, so no fraction is lost:
// 1000 gives "1 second", 60000 gives "60 seconds" and 1500 gives "1500 milliseconds".
std::string DurationText(std::chrono::milliseconds span) {
  if (span.count() % 1000 != 0) return std::to_string(span.count()) + " milliseconds";
  const auto seconds = span.count() / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// Why a compiler run gave no compiled script.
std::string CompileFailure(const common::ProcessOutcome& outcome, const std::string& compiledName,
                           std::chrono::milliseconds timeLimit) {
  using End = common::ProcessOutcome::End;
  switch (outcome.end) {
    case End::NotStarted:
      return "the script compiler could not be started (" + outcome.failure + ")";
    case End::TimedOut:
      return "the script compiler did not finish within " + DurationText(timeLimit) + " and was stopped";
    case End::Signalled:
      return "the script compiler was ended by signal " + std::to_string(outcome.signal);
    // A normal exit says nothing about the cause yet; the exit status below tells a failed
    // compiler from one that ended with 0 but left no file.
    case End::Exited:
      break;
  }
  if (outcome.exitStatus != 0)
    return "the script compiler ended with exit status " + std::to_string(outcome.exitStatus);
  return "the script compiler wrote no " + compiledName;
}

// The lines of a compiler's output as the log shows them: blank lines dropped, control characters
// (a terminal's colour codes among them) shown as "?".
std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&] {
    // Trim decides whether the line is blank, but the line is kept untrimmed, so the indentation
    // of the compiler's messages survives.
    if (!common::Trim(line).empty()) lines.push_back(line);
    line.clear();
  };
  for (char c : output) {
    if (c == '\n') {
      flush();
    } else if (c != '\r') {
      // The cast matters where char is signed: bytes from 0x80 up would be negative, count as
      // below 0x20 and turn into "?". With it, UTF-8 text passes unchanged, while the escape byte
      // 0x1B of a colour code becomes "?", so its sequence shows as "?[31m".
      const auto byte = static_cast<unsigned char>(c);
      line += (byte < 0x20 && c != '\t') || byte == 0x7F ? '?' : c;
    }
  }
  // Output that does not end in a line feed still has its last line waiting here.
  flush();
  return lines;
}

// Works through one script list for one call of Run. It keeps references to the context, the
// placement and the entries, so these must outlive it.
class TCompileList {
public:
  TCompileList(TRunContext& context, TListFilePlacement& placement, const std::vector<TScriptEntry>& entries)
      : context_(context), placement_(placement), entries_(entries) {}

  void Process() {
    // The sources are read before the compiler command is looked at, so bad entries are reported
    // even when no script can be compiled, and an empty result needs no scratch folder.
    const std::vector<TScript> scripts = CollectScripts();
    if (scripts.empty()) return;
    std::optional<std::vector<std::string>> compiler;
    try {
      compiler = CompilerWords();
    } catch (const common::ECommandLineError& failure) {
      context_.WriteLog("Unable to compile scripts: the script compiler \"" + context_.ScriptCompiler().CommandLine +
                            "\" cannot be used (" + failure.what() + "), skipping...",
                        llError);
      // A command that cannot be split ends the whole list. The shipped scripts are not used
      // instead: they stand in for a compiler that is not set, not for one that is set wrongly.
      return;
    }
    std::optional<common::ScratchFolder> scratch;
    if (compiler) {
      // The scratch folder belongs to the whole of Process because the path Compile returns lies
      // inside it and Put still has to read that file.
      scratch.emplace("kestrun-scripts-", context_.FileHandler().Files().ScratchBase());
      CopyModSources(scratch->Path());
      // All the processed sources are written before the first compile, since one listed script
      // may include another and must then find it with its tokens already replaced. They go in
      // after CopyModSources, which would otherwise overwrite them with the raw files.
      for (const TScript& script : scripts) WriteProcessedSource(script, scratch->Path());
    }
    for (const TScript& script : scripts) {
      context_.SetCurrentFile(script.name);
      // The target is settled before compiling, so a refused or occupied place costs no compiler
      // run.
      const std::optional<TTarget> target = TargetOf(script);
      if (!target) continue;
      // Without a replace key an existing script is left alone; with one it goes on to Put, which
      // backs it up.
      if (target->exists && !script.replace) {
        context_.WriteLog("A file named " + script.compiledName + " already exists in the " + Shown(target->where) +
                              ". Skipping file...",
                          llWarning);
        continue;
      }
      const std::optional<fs::path> compiled =
          compiler ? Compile(script, *compiler, scratch->Path()) : ShippedCompiledScript(script);
      if (compiled) Put(script, *target, *compiled);
    }
  }

private:
  std::vector<TScript> CollectScripts() {
    std::vector<TScript> scripts;
    for (const TScriptEntry& entry : entries_) {
      TScript script;
      script.name = entry.File;
      script.replace = entry.Replace;
      script.destination = entry.Destination;
      if (!context_.CheckListFileName(script.name)) continue;
      // The extension is matched without regard to case, and a name that is nothing but ".nss" is
      // refused because it would leave no name for the compiled file.
      if (!common::EndsWithIgnoreCase(script.name, kSourceExtension) || script.name.size() == kSourceExtension.size()) {
        context_.WriteLog("Invalid script source name \"" + script.name + "\" (" + entry.Key +
                              "), a script source ends in .nss, skipping...",
                          llError);
        continue;
      }
      const std::optional<fs::path> source = context_.FileHandler().ModFilePath(script.name);
      if (!source) continue;
      if (!context_.FileHandler().Files().FileExists(*source)) {
        context_.WriteLog("Unable to locate script source \"" + script.name + "\" to compile, skipping...", llError);
        continue;
      }
      script.source = *source;
      script.text = context_.FileHandler().Files().ReadWholeFile(*source);
      // Cutting by length keeps the spelling of the name whatever the case of its extension:
      // "Start.NSS" becomes "Start.ncs".
      script.compiledName =
          script.name.substr(0, script.name.size() - kSourceExtension.size()) + std::string(kCompiledExtension);
      scripts.push_back(std::move(script));
    }
    return scripts;
  }

  // The user's compiler command split into words, or nothing when none is set. Raises
  // common::ECommandLineError for a command that cannot be split.
  std::optional<std::vector<std::string>> CompilerWords() const {
    const std::string& line = context_.ScriptCompiler().CommandLine;
    // A command line of blanks counts as not set, which sends Process to the shipped scripts
    // rather than to an empty command.
    if (common::Trim(line).empty()) return std::nullopt;
    return common::SplitCommandLine(line);
  }

  // Every script source of the mod, so that the compiler finds the files a script includes.
  void CopyModSources(const fs::path& scratch) {
    const fs::path dataFolder = context_.DataFolder();
    std::error_code ec;
    // A folder that cannot be opened gives an end iterator, so the loop is passed over and the
    // check of `ec` after it raises the error.
    for (const fs::directory_entry& entry : fs::directory_iterator(dataFolder, ec)) {
      const std::string name = entry.path().filename().string();
      if (!common::EndsWithIgnoreCase(name, kSourceExtension) ||
          !context_.FileHandler().Files().FileExists(entry.path()))
        continue;
      if (!context_.FileHandler().ModFileInside(entry.path())) continue;
      context_.FileHandler().Files().CopyFileContents(entry.path(), scratch / name);
    }
    if (ec) throw common::EInOutError("Cannot list the folder " + dataFolder.string(), ec);
  }

  // The script's source with its tokens replaced, written over the mod's copy in the scratch folder
  // (and kept in the program folder when the instruction file asks for it).
  void WriteProcessedSource(const TScript& script, const fs::path& scratch) {
    context_.SetCurrentFile(script.name);
    std::string processed;
    size_t from = 0;
    // The text is copied in stretches between tokens, which needs them in rising order and without
    // overlap, or the unsigned `token.offset - from` would wrap. With 20 bytes and a token at
    // offset 8 of length 5, bytes 0 to 7 are copied, then the value, `from` becomes 13, and bytes
    // 13 to 19 follow after the loop.
    for (const TScriptToken& token : FindScriptTokens(script.text)) {
      processed.append(script.text, from, token.offset - from);
      processed += context_.ResolveValue(token.name);
      from = token.offset + token.length;
    }
    processed.append(script.text, from);
    // The file name is taken from the source path, as in CopyModSources, so this replaces that
    // copy instead of adding a second file.
    context_.FileHandler().Files().ReplaceWholeFile(scratch / script.source.filename(), processed);
    if (context_.Settings().SaveProcessedScripts) SaveProcessedSource(script, processed);
  }

  void SaveProcessedSource(const TScript& script, const std::string& processed) {
    const std::string& programFolder = context_.ProgramFolder();
    const std::optional<fs::path> folder =
        context_.FileHandler().Files().ResolveInside(programFolder, kProcessedScriptsFolder);
    // A refused folder costs just the kept copy: the scratch copy is already written, so the
    // script is still compiled.
    if (!folder) {
      context_.WriteLog(common::UnsafePathMessage(programFolder + kProcessedScriptsFolder, "program") +
                            ", unable to keep the processed " + script.name + "...",
                        llError);
      return;
    }
    common::TFileSystem& files = context_.FileHandler().Files();
    if (!files.FolderExists(*folder)) files.CreateFolderPath(*folder);
    context_.FileHandler().RemoveStaleTemporaries(folder->string());
    const fs::path file = context_.FileHandler().Files().ResolveChild(*folder, script.name);
    files.ReplaceWholeFile(file, processed);
    context_.WriteLog("Saved the processed script " + script.name + " as " + file.string(), llDebug);
  }

  // Where the script's compiled form goes: override, or the "!Destination" of its section. Nothing
  // after an error line when that is no place a compiled script can go.
  std::optional<TTarget> TargetOf(const TScript& script) {
    const std::string& destination = script.destination;
    if (NamesArchive(destination)) {
      const std::optional<fs::path> archive = placement_.LocateArchive(destination);
      if (!archive) return std::nullopt;
      const std::optional<TResourceName> resource =
          placement_.ArchiveResourceName(script.compiledName, *archive, destination);
      if (!resource) return std::nullopt;
      // LocateArchive has already loaded this archive and turned damage into a skipped entry, so
      // the lookup here works on the held copy, including what earlier entries of the run put in
      // it.
      const bool exists = context_.Resources().Archive(*archive).Find(resource->resRef, resource->type) != nullptr;
      return TTarget{{*archive, resource, destination}, exists};
    }
    if (!NamesOverride(destination)) {
      context_.WriteLog("Invalid destination \"" + destination + "\" for file " + script.compiledName + ", skipping...",
                        llError);
      return std::nullopt;
    }
    context_.FileHandler().GetGameFolder();
    const std::optional<fs::path> folder = context_.FileHandler().OverrideFolderForWrites(script.compiledName);
    if (!folder) return std::nullopt;
    const fs::path file = context_.FileHandler().Files().ResolveChild(*folder, script.compiledName);
    // The store is asked as well as the disk, so a file it holds counts as existing and is neither
    // overwritten without a replace key nor left without a backup attempt.
    return TTarget{{file, std::nullopt, destination.empty() ? "override" : destination},
                   context_.Resources().HoldsCopy(file) || context_.FileHandler().Files().FileExists(file)};
  }

  static std::string Shown(const TResourceLocation& where) {
    return where.shownAs + (where.InArchive() ? " archive" : " folder");
  }

  // The compiled script the mod ships, used when the user set no compiler.
  std::optional<fs::path> ShippedCompiledScript(const TScript& script) {
    const std::optional<fs::path> shipped = context_.FileHandler().ModFilePath(script.compiledName);
    if (!shipped) return std::nullopt;
    if (!context_.FileHandler().Files().FileExists(*shipped)) {
      context_.WriteLog("Unable to install script " + script.compiledName +
                            ": no script compiler is set, and the mod has no compiled " + script.compiledName +
                            ", skipping...",
                        llError);
      return std::nullopt;
    }
    // The shipped file was compiled without this run's values. That makes no difference for a
    // source without tokens, hence the debug line; with tokens the script may behave differently
    // from what the instructions ask, hence the warning.
    if (FindScriptTokens(script.text).empty()) {
      context_.WriteLog("No script compiler is set, using the compiled " + script.compiledName + " the mod came with.",
                        llDebug);
    } else {
      context_.WriteLog("No script compiler is set, using the compiled " + script.compiledName +
                            " the mod came with: the tokens in " + script.name + " were not applied to it.",
                        llWarning);
    }
    return shipped;
  }

  std::optional<fs::path> Compile(const TScript& script, const std::vector<std::string>& compiler,
                                  const fs::path& scratch) {
    const fs::path in = scratch / script.source.filename();
    const fs::path out = scratch / script.compiledName;
    std::error_code ec;
    // An output left from before, for instance when a script is listed twice, would pass the
    // FileExists check below as the result of this run. The error code keeps a failed removal from
    // throwing.
    fs::remove(out, ec);
    context_.WriteLog("Compiling script " + script.name + "...", llInstall);
    const TScriptCompilerSetting& setting = context_.ScriptCompiler();
    // The compiler runs with the scratch folder as its working folder, beside the copied sources.
    // The callback lets the context process events while the run waits for it.
    const common::ProcessOutcome outcome =
        common::RunProcess(CompilerArguments(compiler, in.string(), out.string()), scratch, setting.TimeLimit,
                           [this] { context_.ProcessEvents(); });
    // Both conditions are needed, since a compiler can end with success and still write nothing.
    if (outcome.Succeeded() && context_.FileHandler().Files().FileExists(out)) return out;
    context_.WriteLog("Unable to compile script " + script.name + ": " +
                          CompileFailure(outcome, script.compiledName, setting.TimeLimit) + ", skipping...",
                      llError);
    // The compiler's own output is logged after a failure only, marked with "> " to set it apart
    // from the run's lines.
    for (const std::string& line : OutputLines(outcome.output)) context_.WriteLog("> " + line, llInstall);
    if (outcome.outputCut) context_.WriteLog("> (the rest of the compiler's output is left out)", llInstall);
    return std::nullopt;
  }

  void Put(const TScript& script, const TTarget& target, const fs::path& compiled) {
    const TResourceLocation& where = target.where;
    // The backup has to be made before either branch below writes, or it would keep the new script
    // instead of the old one.
    if (target.exists) placement_.BackUpBeforeChange(where);
    if (where.InArchive()) {
      // An archive resource is written through the store, so that it joins the other changes held
      // for the same archive.
      context_.Resources().Write(where, context_.FileHandler().Files().ReadWholeFile(compiled));
    } else {
      // Remembered as this run's own file: no later list of the run backs it up as the player's.
      context_.FileHandler().InstallModFile(compiled, where.file);
    }
    context_.WriteLog((target.exists ? "Replacing file " + script.compiledName + " in the "
                                     : "Copying file " + script.compiledName + " to the ") +
                          Shown(where) + "...",
                      llInstall);
  }

  TRunContext& context_;
  TListFilePlacement& placement_;
  const std::vector<TScriptEntry>& entries_;
};

} // namespace

void TCompileListWorker::Run() {
  if (parsed_.Scripts.empty()) return;
  WriteLog("Compiling scripts...", llInstall);
  TCompileList(context_, placement_, parsed_.Scripts).Process();
  // Scripts placed in archives go through the resource store, so the archives it holds are written
  // out once the whole list is done. An exception that leaves Process skips this step.
  resources_.WriteHeldArchives();
}

} // namespace kestrun
