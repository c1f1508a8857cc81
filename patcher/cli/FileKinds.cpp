/*
 * Maps a file's first bytes to the functions that print and rewrite its format. The signature
 * lookup gives a name, and that name picks the entry in one constant table, which also supplies
 * the lists of known formats used in help and error texts.
 */
#include "patcher/cli/FileKinds.h"

#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "patcher/cli/ErfFile.h"
#include "patcher/cli/GffFile.h"
#include "patcher/cli/RtfFile.h"
#include "patcher/cli/SsfFile.h"
#include "patcher/cli/TlkDump.h"
#include "patcher/cli/TwoDADump.h"
#include "patcher/formats/FileSignature.h"

#include <array>

namespace kestrun::cli {

namespace {

// A new format is one more entry here, after its signature.
constexpr std::array kKinds = {
    FileKind{"TLK", DumpTlkBytes, RoundtripTlkFile}, FileKind{"2DA", DumpTwoDABytes, RoundtripTwoDAFile},
    FileKind{"GFF", DumpGffBytes, RoundtripGffFile}, FileKind{"RTF", DumpRtfBytes, nullptr},
    FileKind{"MOD", DumpErfBytes, RoundtripErfFile}, FileKind{"ERF", DumpErfBytes, RoundtripErfFile},
    FileKind{"SAV", DumpErfBytes, RoundtripErfFile}, FileKind{"SSF", DumpSsfBytes, RoundtripSsfFile},
};

// The path overload of FileKindOf reads only this much, so a signature must be recognisable within
// it.
constexpr size_t kHeadSize = 16;

} // namespace

std::span<const FileKind> FileKinds() { return kKinds; }

const FileKind* FindFileKind(std::string_view head) {
  const TFileSignature* signature = FindFileSignature(head);
  if (signature == nullptr) return nullptr;
  for (const FileKind& kind : kKinds) {
    // The names must match exactly: a signature without an entry of the same name in the table
    // ends as nullptr, like an unknown one.
    if (kind.name == signature->name) return &kind;
  }
  return nullptr;
}

std::string KnownFormatNames(TFormatUse use) {
  std::string names;
  for (const FileKind& kind : kKinds) {
    // RTF has no roundtrip function, so it appears among the formats read but not among those
    // written.
    if (use == TFormatUse::Written && kind.roundtrip == nullptr) continue;
    names += (names.empty() ? "" : ", ") + std::string(kind.name);
  }
  return names;
}

const FileKind& FileKindOf(std::string_view bytes, const std::string& sourceName) {
  const FileKind* kind = FindFileKind(bytes);
  if (kind != nullptr) return *kind;
  throw common::ERunTimeError("Unrecognised file format: " + sourceName + " (known formats: " + KnownFormatNames() +
                              ")");
}

// Told by the shared dump function, so a further kind that uses DumpErfBytes counts as an archive
// without a change here.
bool IsArchiveKind(const FileKind& kind) { return kind.dump == DumpErfBytes; }

const FileKind& FileKindOf(const std::filesystem::path& file) {
  return FileKindOf(common::ReadFileHead(file, kHeadSize), file.string());
}

} // namespace kestrun::cli
