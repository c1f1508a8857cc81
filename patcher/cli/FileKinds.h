#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace kestrun::cli {

// One file format the file tools handle, recognised by the bytes at a fixed offset.
struct FileKind {
  std::string_view name;
  size_t signatureOffset;
  std::string_view signature;
  // Prints the file as text. Raises the format handler's errors for a file it cannot read.
  void (*dump)(const std::filesystem::path& file, std::ostream& out);
  // Loads `in` and saves it unchanged as `out`. Raises the handler's errors.
  void (*roundtrip)(const std::filesystem::path& in, const std::filesystem::path& out);
};

// Every format the file tools know, in the order they are tried.
std::span<const FileKind> FileKinds();

// The kind whose signature `head` (the first bytes of a file) carries, or nullptr.
const FileKind* FindFileKind(std::string_view head);

// The names of the known formats, comma-separated ("TLK, 2DA").
std::string KnownFormatNames();

// The kind of `file`, from its first bytes. Raises common::EFileOpenError when it cannot be read
// and common::ERunTimeError naming the known formats when no signature matches.
const FileKind& FileKindOf(const std::filesystem::path& file);

} // namespace kestrun::cli
