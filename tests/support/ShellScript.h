#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Writes `body` as an executable script run by /bin/sh at `path` (parent folders made); returns
// the path.
std::filesystem::path WriteShellScript(const std::filesystem::path& path, const std::string& body);

// The body of a stand-in script compiler: copies the source to the compiled file, called as
// "IN OUT" or "-o OUT IN".
inline constexpr const char* kCopyingCompiler =
    "if [ \"$1\" = -o ]; then out=$2; in=$3; else in=$1; out=$2; fi\n"
    "cp \"$in\" \"$out\"\n";

} // namespace testsupport
