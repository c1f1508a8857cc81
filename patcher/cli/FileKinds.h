#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace kestrun::cli {

// One file format the file tools handle, recognised by its signature (patcher/formats/FileSignature).
struct FileKind {
  // The signature's name ("TLK", "MOD").
  std::string_view name;
  // Prints a file held in `bytes` as text; `sourceName` names it in messages. Raises the format
  // handler's errors for a file it cannot read.
  void (*dump)(std::string_view bytes, const std::string& sourceName, std::ostream& out);
  // Loads `in` and saves it unchanged as `out`. Raises the handler's errors. Empty for formats that
  // are only read (rich text).
  void (*roundtrip)(const std::filesystem::path& in, const std::filesystem::path& out);
};

// Every format the file tools know, in the order they are tried.
std::span<const FileKind> FileKinds();

// The kind whose signature `head` (the first bytes of a file) carries, or nullptr.
const FileKind* FindFileKind(std::string_view head);

// Which formats a list names: every format read, or only those also written.
enum class TFormatUse { Read, Written };
// The names of the known formats, comma-separated ("TLK, 2DA").
std::string KnownFormatNames(TFormatUse use = TFormatUse::Read);

// The kind of the file held in `bytes` (or its first bytes), named `sourceName`. Raises
// common::ERunTimeError naming the known formats when no signature matches.
const FileKind& FileKindOf(std::string_view bytes, const std::string& sourceName);

// True for the archive kinds (MOD, ERF, SAV), whose resources `dump FILE:NAME` reaches.
bool IsArchiveKind(const FileKind& kind);

// The kind of `file`, from its first bytes. Raises common::EFileOpenError when it cannot be read
// and common::ERunTimeError naming the known formats when no signature matches.
const FileKind& FileKindOf(const std::filesystem::path& file);

} // namespace kestrun::cli
