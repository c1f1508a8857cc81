/*
 * Overwrites numbers at fixed offsets in binary files, such as compiled scripts, as the
 * instructions list them. Run goes through the targets, and PatchBinaryFile locates each file,
 * backs it up, applies its offsets to a copy in memory and writes that back once. A bad offset or
 * value costs only its own entry.
 */
#include "common/FileSystem.h"
#include "common/FileHelpers.h"
#include "common/Text.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/engine/ListWorkers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrun {

namespace {

// Puts the four bytes of `value` at `offset`, lengthening the bytes when the write reaches past
// their end.
void PutValue(std::string& bytes, size_t offset, int32_t value, bool bigEndian) {
  // With 10 bytes and offset 8 the result is 12 bytes long.
  if (offset + 4 > bytes.size()) bytes.resize(offset + 4, '\0');
  const auto bits = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) {
    // The value 258 is stored as 00 00 01 02 in big-endian order and as 02 01 00 00 otherwise.
    const size_t shift = bigEndian ? 8 * (3 - i) : 8 * i;
    bytes[offset + i] = static_cast<char>((bits >> shift) & 0xFFu);
  }
}

} // namespace

void THACKListWorker::Run() {
  if (parsed_.HackFiles.empty()) return;
  WriteLog("Modifying binary files...", llInstall);
  for (const THackTarget& target : parsed_.HackFiles) {
    // Four characters leave no room for a name before an extension such as ".ncs"; such an entry
    // is passed over without a log line.
    if (target.File.size() <= 4) continue;
    if (!CheckListFileName(target.File)) continue;
    WriteLog("Modifying binary file \"" + target.File + "\"...", llDebug);
    PatchBinaryFile(target);
  }
}

void THACKListWorker::PatchBinaryFile(const THackTarget& target) {
  const std::string& file = target.File;
  if (target.Offsets.empty()) {
    WriteLog("No offsets found for file " + file + ", skipping...", llWarning);
    return;
  }
  if (!fileHandler_.LocateFile(file, pfkBinary, target.ReplaceFile)) return;
  if (fileHandler_.MakeBackup()) {
    WriteLog(
        "Saving unaltered backup copy of " + fileHandler_.FileName() + " in " + context_.ProgramFolder() + "backup/.",
        llInstall);
  }

  const std::string path = fileHandler_.GetFilePath();
  fileHandler_.Files().ClearReadOnly(path);
  // Patched in memory and replaced once: a failure part-way leaves the script as it was, never
  // with only some of its numbers changed.
  std::string bytes = resources_.ReadFile(path);
  // Files ending in "ncs" take their numbers high byte first, all others low byte first.
  const bool bigEndian = common::EndsWithIgnoreCase(fileHandler_.FileName(), "ncs");
  bool changed = false;
  for (const auto& [key, written] : target.Offsets) {
    // This key is an option kept among the offsets, not an offset.
    if (common::EqualsIgnoreCase(key, kHackReplaceFileKey)) continue;
    const std::string value = ResolveValue(written);
    if (!common::IsDigits(key) || !common::IsDigits(value)) {
      WriteLog("Invalid offset(" + key + ") or value(" + value + ") modifier for file " + file + ". Skipping...",
               llWarning);
      continue;
    }
    const int32_t offset = common::DigitsToInt32(key);
    const int32_t number = common::DigitsToInt32(value);
    // An offset must start inside the bytes as they are now, including any growth from an earlier
    // entry; one past the end is passed over silently.
    if (static_cast<size_t>(offset) >= bytes.size()) continue;
    PutValue(bytes, static_cast<size_t>(offset), number, bigEndian);
    changed = true;
    WriteLog("Modifying file " + file + ", setting value at offset \"" + key + "\" to \"" + value + "\".", llDebug);
  }
  if (changed) resources_.Write({path, std::nullopt, ""}, bytes);
}

} // namespace kestrun
