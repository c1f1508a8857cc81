#pragma once

// The usage document for mod authors, shipped inside the program and written out on request (the window's
// "For Modders" button, unweave-cli usage-doc).

#include <filesystem>
#include <string>
#include <string_view>

namespace unweave {

class TRemoverUi;

// The document as shipped: rich text, CR LF line ends, more than 10 lines.
std::string_view UsageDocumentResource();

// The shipped document with the version line "\pard\qc\cf2\b\fs24 This was made with version: \cf1 " +
// VersionText + "\cf0\par" after its 10th line; every line ends with CR LF.
std::string StampedUsageDocument();

// Writes the stamped document as "uninstall\Unweave Usage.rtf" in the program folder (creating "uninstall"),
// replacing an earlier one atomically, even a read-only one. Returns the path; raises the file system's failure.
std::filesystem::path WriteUsageDocument(const std::filesystem::path& programFolder);

// The window's button: writes the document and opens it (a failing open shows the shell's error text). A
// failure to write shows the error report box located at "cmdINI_Click" and gives an empty path. Never raises.
std::filesystem::path cmdINI_Click(const std::filesystem::path& programFolder, TRemoverUi& ui);

} // namespace unweave
