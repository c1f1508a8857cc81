/*
 * Builds the usage document from a byte array compiled into the program and puts it on disk for
 * the user. cmdINI_Click calls WriteUsageDocument, which creates the folder if needed and writes
 * the text StampedUsageDocument makes; only after a successful write is the file opened.
 */
#include "remover/app/UsageDocument.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "remover/app/Common.h"
#include "remover/app/RemovalReport.h"
#include "remover/app/RemoverErrors.h"
#include "remover/app/UninstallData.h"

#include <cstddef>

namespace unweave {

extern const unsigned char kUsageDocumentBytes[];
extern const std::size_t kUsageDocumentBytesSize;

namespace fs = std::filesystem;

std::string_view UsageDocumentResource() {
  return std::string_view(reinterpret_cast<const char*>(kUsageDocumentBytes), kUsageDocumentBytesSize);
}

std::string StampedUsageDocument() {
  const std::string_view resource = UsageDocumentResource();
  std::string text;
  text.reserve(resource.size() + 128);
  int lineNumber = 0;
  for (std::string_view line : SplitInstructionLines(resource)) {
    text += line;
    text += "\r\n";
    if (++lineNumber == 10) {
      text += "\\pard\\qc\\cf2\\b\\fs24 This was made with version: \\cf1 " + VersionText() + "\\cf0\\par\r\n";
    }
  }
  return text;
}

fs::path WriteUsageDocument(const fs::path& programFolder) {
  const fs::path folder = common::ResolveChild(programFolder, "uninstall");
  if (!IsFolder(folder)) common::CreateFolderPath(folder);
  common::AtomicFile::RemoveStaleTemporaries(folder);
  const fs::path path = common::ResolveChild(folder, "Unweave Usage.rtf");
  common::ClearReadOnly(path);
  common::AtomicFile::WriteWholeFile(path, StampedUsageDocument());
  return path;
}

fs::path cmdINI_Click(const fs::path& programFolder, TRemoverUi& ui) {
  fs::path path;
  try {
    path = WriteUsageDocument(programFolder);
  } catch (const std::exception& failure) {
    // Returning here keeps OpenDocument from being called with an empty path.
    ShowErrorReport(ui, failure, "cmdINI_Click");
    return {};
  }
  OpenDocument(ui, path);
  return path;
}

} // namespace unweave
