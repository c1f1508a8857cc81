#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// SHA-256 of a byte stream, fed in pieces of any size.
class Sha256 {
public:
  Sha256();
  void Update(std::string_view bytes);
  // The digest as 64 lower-case hex digits. The object is spent afterwards.
  std::string HexDigest();

  // The digest of `bytes`, as 64 lower-case hex digits.
  static std::string Of(std::string_view bytes);
  // The digest of a whole file, read in pieces. Raises EFileOpenError ("Cannot open file <path>")
  // when it cannot be opened, EInOutError when reading fails.
  static std::string OfFile(const std::filesystem::path& path);

private:
  // Runs `blocks` whole 64-byte blocks through the rounds.
  void CompressBlocks(const unsigned char* data, size_t blocks);
  void Compress(const unsigned char* block);

  std::array<uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

} // namespace common
