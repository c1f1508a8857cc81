#pragma once

#include "common/IniFile.h"
#include "patcher/engine/RunContext.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun {

// What a list's worker uses of the run context at nearly every line, under short names: the log,
// the resolver, the file-name check, the parsed and the raw instruction file, the locator, the
// resource store and the current file. A worker works one list of one run.
class TListWorker {
protected:
  explicit TListWorker(TRunContext& context)
      : context_(context),
        parsed_(context.Parsed()),
        instructions_(&context.Instructions()),
        fileHandler_(context.FileHandler()),
        resources_(context.Resources()),
        currentFile_(context.CurrentFile()),
        extendedForm_(context.ExtendedForm()) {}

  void WriteLog(const std::string& text, uint32_t level) { context_.WriteLog(text, level); }
  bool LogShows(uint32_t level) const { return context_.LogShows(level); }
  std::string ResolveValue(const std::string& value, std::string_view blank = {}) {
    return context_.ResolveValue(value, blank);
  }
  bool CheckListFileName(const std::string& name) { return context_.CheckListFileName(name); }

  TRunContext& context_;
  const TInstructions& parsed_;
  const common::IniFile* instructions_;
  TPatchFileHandler& fileHandler_;
  TResourceStore& resources_;
  std::string& currentFile_;
  const bool extendedForm_;
};

} // namespace kestrun
