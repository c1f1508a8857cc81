#include "patcher/formats/FileSignature.h"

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

const TFileSignature* FindFileSignature(std::string_view head) {
  for (const TFileSignature& signature : kSignatures) {
    if (head.size() >= signature.offset + signature.bytes.size() &&
        head.substr(signature.offset, signature.bytes.size()) == signature.bytes) {
      return &signature;
    }
  }
  return nullptr;
}

} // namespace kestrun
