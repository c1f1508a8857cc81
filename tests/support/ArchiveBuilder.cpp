/*
 * Builds whole archives in memory and returns them as byte strings. The zip and 7z paths share one
 * routine that drives a libarchive writer, whose output callback appends to a local string; the
 * format arrives as the libarchive setter to call. The rar path uses no library: it assembles each
 * header by hand in little-endian order and puts its checksum in front. Entries keep the order
 * they are given in, and a libarchive failure surfaces as std::runtime_error.
 */
#include "tests/support/ArchiveBuilder.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

namespace testsupport {

namespace {

// libarchive's write callback: the returned count tells it how much was taken, so returning the
// full length means nothing is offered again.
la_ssize_t Append(archive*, void* output, const void* buffer, size_t length) {
  static_cast<std::string*>(output)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// libarchive's codes fall with severity (ARCHIVE_OK is 0, ARCHIVE_WARN is -20, failures lie
// below), so warnings pass and real failures throw.
void Check(archive* writer, int result) {
  if (result < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer));
}

std::string Written(const std::vector<ArchiveEntry>& entries, int (*setFormat)(archive*)) {
  // Declared before the writer so that it is destroyed after it: freeing a writer that is still
  // open can flush through Append into this string.
  std::string bytes;
  const std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
  Check(writer.get(), setFormat(writer.get()));
  // The archive ends where its data does, not padded to a whole block.
  Check(writer.get(), archive_write_set_bytes_in_last_block(writer.get(), 1));
  Check(writer.get(), archive_write_open(writer.get(), &bytes, nullptr, Append, nullptr));
  for (const ArchiveEntry& item : entries) {
    const std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.Name.c_str());
    archive_entry_set_perm(entry.get(), 0644);
    switch (item.Type) {
      case ArchiveEntry::Kind::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.Bytes.size()));
        break;
      case ArchiveEntry::Kind::Folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        break;
      case ArchiveEntry::Kind::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), item.LinkTarget.c_str());
        break;
      case ArchiveEntry::Kind::Fifo:
        archive_entry_set_filetype(entry.get(), AE_IFIFO);
        break;
    }
    Check(writer.get(), archive_write_header(writer.get(), entry.get()));
    if (item.Type == ArchiveEntry::Kind::File && !item.Bytes.empty()) {
      // The result is a byte count or a negative code, so a failure is handed on as ARCHIVE_FATAL
      // to make Check throw the writer's message.
      if (archive_write_data(writer.get(), item.Bytes.data(), item.Bytes.size()) < 0)
        Check(writer.get(), ARCHIVE_FATAL);
    }
  }
  // Closing writes the archive's closing structures, such as zip's central directory, so the
  // string is complete only after this call.
  Check(writer.get(), archive_write_close(writer.get()));
  return bytes;
}

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, which applies the
    // polynomial without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// A block: its CRC (the low half of the CRC-32 of what follows it in the header), then the header.
std::string Block(const std::string& header) {
  std::string block;
  Put16(block, Crc32(header) & 0xFFFF);
  return block + header;
}

} // namespace

std::string ZipOf(const std::vector<ArchiveEntry>& entries) { return Written(entries, archive_write_set_format_zip); }

std::string SevenZipOf(const std::vector<ArchiveEntry>& entries) {
  return Written(entries, archive_write_set_format_7zip);
}

std::string RarOf(const std::vector<ArchiveEntry>& entries) {
  // The length is explicit because the signature ends in a zero byte, which a plain C string would
  // lose.
  std::string bytes("Rar!\x1A\x07\x00", 7);
  std::string main;
  main += '\x73';
  Put16(main, 0);  // flags
  Put16(main, 13); // header size
  Put16(main, 0);  // reserved
  Put32(main, 0);  // reserved
  bytes += Block(main);
  for (const ArchiveEntry& item : entries) {
    const bool folder = item.Type == ArchiveEntry::Kind::Folder;
    std::string header;
    header += '\x74';
    Put16(header, folder ? 0x80E0 : 0x8000); // a data size follows; E0: a folder
    // The size counts the 2 CRC bytes that Block prepends: 32 fixed bytes, then the name, so a
    // 5-byte name gives 37.
    Put16(header, static_cast<uint32_t>(32 + item.Name.size()));
    Put32(header, static_cast<uint32_t>(item.Bytes.size())); // packed size
    Put32(header, static_cast<uint32_t>(item.Bytes.size())); // unpacked size
    header += '\x03';                                        // made on a Unix host
    Put32(header, Crc32(item.Bytes));
    Put32(header, 0x5A210000); // a DOS time in 2025
    header += '\x14';          // version 2.0 needed
    header += '\x30';          // stored
    Put16(header, static_cast<uint32_t>(item.Name.size()));
    Put32(header, folder ? (S_IFDIR | 0755) : (S_IFREG | 0644));
    header += item.Name;
    bytes += Block(header) + item.Bytes;
  }
  std::string end;
  end += '\x7B';
  Put16(end, 0x4000);
  Put16(end, 7);
  bytes += Block(end);
  return bytes;
}

} // namespace testsupport
