/*
 * Tells a file's format by comparing its first bytes with a fixed table of signatures, each lying
 * at its own offset. FindFileSignature gives the first entry that matches, and IsArchiveSignature
 * asks the same question of the archive entries alone; both rely on Carries for the comparison.
 */
#include "patcher/formats/FileSignature.h"

#include <algorithm>
#include <array>

namespace kestrun {

namespace {

// A new format is one more entry here.
constexpr std::array kSignatures = {
    TFileSignature{"TLK", 0, "TLK ", TFileFormat::TalkTable},
    TFileSignature{"2DA", 0, "2DA ", TFileFormat::TwoDA},
    TFileSignature{"GFF", 4, "V3.2", TFileFormat::GFF},
    TFileSignature{"RTF", 0, "{\\rtf", TFileFormat::RichText},
    TFileSignature{"MOD", 0, "MOD ", TFileFormat::Archive},
    TFileSignature{"ERF", 0, "ERF ", TFileFormat::Archive},
    TFileSignature{"SAV", 0, "SAV ", TFileFormat::Archive},
    TFileSignature{"SSF", 0, "SSF V1.1", TFileFormat::SoundSet},
};

} // namespace

std::span<const TFileSignature> FileSignatures() { return kSignatures; }

namespace {

bool Carries(std::string_view head, const TFileSignature& signature) {
  // The length is tested first because substr throws for an offset past the end. The GFF entry
  // needs 4 + 4 = 8 bytes, so a shorter head does not match it.
  return head.size() >= signature.offset + signature.bytes.size() &&
         head.substr(signature.offset, signature.bytes.size()) == signature.bytes;
}

} // namespace

const TFileSignature* FindFileSignature(std::string_view head) {
  for (const TFileSignature& signature : kSignatures) {
    if (Carries(head, signature)) return &signature;
  }
  return nullptr;
}

bool IsArchiveSignature(std::string_view head) {
  return std::any_of(kSignatures.begin(), kSignatures.end(), [head](const TFileSignature& signature) {
    return signature.format == TFileFormat::Archive && Carries(head, signature);
  });
}

} // namespace kestrun
