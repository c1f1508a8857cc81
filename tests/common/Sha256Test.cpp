/*
 * Checks SHA-256 digests, written as lowercase hex, by three routes: a string hashed at once,
 * pieces fed to one hasher, and a file on disk. The routes must agree, so the buffering between
 * Update calls and the reading of files are tested along with the hash.
 */
#include "common/Sha256.h"

#include "common/Errors.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Vector {
  std::string input;
  const char* digest;
};

// Published test vectors, including the lengths around the padding boundary (55, 56 and 64 bytes).
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256Test, DigestsMatchPublishedVectorsWhateverTheFeedingPieces) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(common::Sha256::Of(v.input), v.digest) << v.input.size() << " bytes";
    common::Sha256 pieces;
    // Seven does not divide the 64-byte block, so pieces straddle block ends and partial blocks
    // must be carried between calls. The empty input skips this loop, which tests HexDigest with
    // no Update before it.
    for (size_t at = 0; at < v.input.size(); at += 7) pieces.Update(std::string_view(v.input).substr(at, 7));
    EXPECT_EQ(pieces.HexDigest(), v.digest) << v.input.size() << " bytes fed 7 at a time";
  }
}

TEST(Sha256Test, AFileHashesAsItsBytes) {
  testsupport::TempFolder tmp;
  const std::string bytes(200000, 'a');
  EXPECT_EQ(common::Sha256::OfFile(tmp.Write("big.bin", bytes)), common::Sha256::Of(bytes));
  EXPECT_THROW(common::Sha256::OfFile(tmp.Path() / "missing"), common::EFileOpenError);
}

} // namespace
