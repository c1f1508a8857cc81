#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kestrun {

// The formats a file is told apart by, from the bytes at a fixed offset of it.
enum class TFileFormat { TalkTable, TwoDA, GFF, RichText, Archive, SoundSet };

// One signature: the format's name as the file tools show it ("TLK", "MOD"), where its bytes lie.
struct TFileSignature {
  std::string_view name;
  size_t offset;
  std::string_view bytes;
  TFileFormat format;
};

// Every signature known, in the order they are tried.
std::span<const TFileSignature> FileSignatures();

// The signature that `head` (the first bytes of a file, or all of them) carries, or nullptr.
const TFileSignature* FindFileSignature(std::string_view head);

// True when `head` begins with one of the archive signatures ("MOD ", "ERF ", "SAV "), whatever follows: the
// one test of an archive's type, for the archive reader and for whoever must tell an archive before reading it.
bool IsArchiveSignature(std::string_view head);

} // namespace kestrun
