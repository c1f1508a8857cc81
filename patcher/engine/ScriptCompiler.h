#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// The script compiler the user configured for the compile list. Only the user sets it (the command
// line's --script-compiler, the window's setting); nothing in a mod's files names or changes it.
struct TScriptCompilerSetting {
  // The command as the user wrote it, split into words like a shell line (common::SplitCommandLine)
  // and run without a shell. "{in}" and "{out}" in a word stand for the processed source and the
  // compiled script to write; a program alone is given both. Blank: no compiler.
  std::string CommandLine;
  // A compiler still running after this long is stopped and the script counts as not compiled.
  std::chrono::milliseconds TimeLimit = std::chrono::seconds(60);
};

// A token of a script's source text: "#2DAMEMORY" + digits + "#" or "#StrRef" (any letter case) +
// digits + "#", at `offset`, `length` bytes long with both "#"; `name` is the token without the "#".
struct TScriptToken {
  size_t offset = 0;
  size_t length = 0;
  std::string name;
};

// Every token of `source`, in order and not overlapping; any other "#" is text.
std::vector<TScriptToken> FindScriptTokens(std::string_view source);

// The argument list that compiles `in` into `out` with the compiler command `words` (not empty):
// "{in}" and "{out}" replaced in every word; a command of one word alone gets `in` and `out` as its
// two arguments.
std::vector<std::string> CompilerArguments(const std::vector<std::string>& words, const std::string& in,
                                           const std::string& out);

} // namespace kestrun
