#pragma once

#include "common/cli/CommandLineConventions.h"

namespace unweave {

// Exit statuses of unweave-cli; scripts and mod managers rely on them.
inline constexpr int kExitClean = 0;                  // report written, no errors and no file missing
inline constexpr int kExitFilesNotFound = 1;          // report written, some listed files were not found
inline constexpr int kExitErrors = 2;                 // report written with errors
inline constexpr int kExitNoReport = 3;               // the run ended without a report (or a document was not written)
inline constexpr int kExitBrokenInstructions = 4;     // the instruction file is missing or broken
inline constexpr int kExitEndedAfterRemovalBegan = 5; // the removal had begun, then ended without a report
inline constexpr int kExitUnanswered = 6;             // a question was left without an answer
inline constexpr int kExitFolderInUse = 7; // Kestrun or another removal works in the folders: nothing changed
inline constexpr int kExitUsage = common::kExitUsage; // bad usage

} // namespace unweave
