/*
 * Computes SHA-256 digests of strings, streams and files. Update cuts its input into 64-byte
 * blocks, compresses whole ones straight from the caller's memory and keeps the remainder in
 * pending_ for the next call; HexDigest sends the padding through the same Update and then prints
 * state_. CompressBlocks chooses between the processor's SHA instructions and the portable rounds
 * of Compress. Both must leave the same state_ for the same blocks, since the choice depends on
 * the machine.
 */
#include "common/Sha256.h"

#include "common/Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define KESTRUN_SHA_EXTENSIONS 1
#endif

namespace common {

namespace {

// Indexed by round number in Compress and loaded four at a time by CompressWithExtensions, so both
// depend on this order.
constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Builds the word byte by byte, so neither the host's byte order nor the alignment of `p` matters:
// bytes 61 62 63 80 give 0x61626380.
uint32_t BigEndianWord(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

#ifdef KESTRUN_SHA_EXTENSIONS
// The processor's SHA-256 instructions, about eight times as fast as the portable rounds: the install
// journal hashes every file a run replaces, before and after.
// Asked of the processor itself (CPUID): not every compiler's feature test knows the SHA instructions.
bool HasShaExtensions() {
  static const bool has = [] {
    unsigned int a = 0, b = 0, c = 0, d = 0;
    constexpr unsigned int kSse41 = 1u << 19; // leaf 1, ECX
    constexpr unsigned int kSha = 1u << 29;   // leaf 7, EBX
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & kSse41) == 0) return false;
    // __cpuid_count does not check that a leaf exists, so the highest supported leaf is compared
    // with 7 first.
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & kSha) != 0;
  }();
  return has;
}

// `blocks` 64-byte blocks through the SHA-256 instructions. The instructions keep the state as the
// word pairs ABEF and CDGH; four rounds take one 128-bit group of the message schedule.
__attribute__((target("sha,sse4.1"))) void CompressWithExtensions(std::array<uint32_t, 8>& state,
                                                                  const unsigned char* data, size_t blocks) {
  // Reverses the bytes within each 32-bit lane: message words are big-endian, x86 loads are
  // little-endian.
  const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // `state` holds a to h in ascending order. These four steps regroup it into the lane order the
  // instructions expect, with a in the top lane of abef and c in the top lane of cdgh. The loads
  // are unaligned because the array guarantees only the alignment of uint32_t.
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
  __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, hgfe, 8);
  __m128i cdgh = _mm_blend_epi16(hgfe, cdab, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i w[16];
    for (int i = 0; i < 16; ++i) {
      if (i < 4) {
        w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteOrder);
      } else {
        // Makes schedule words 4i to 4i+3: msg1 adds the s0 terms to the words 16 back, alignr
        // picks the words 7 back, and msg2 adds the s1 terms, including those that need words of
        // this same group.
        const __m128i partial =
            _mm_add_epi32(_mm_sha256msg1_epu32(w[i - 4], w[i - 3]), _mm_alignr_epi8(w[i - 1], w[i - 2], 4));
        w[i] = _mm_sha256msg2_epu32(partial, w[i - 1]);
      }
      __m128i message = _mm_add_epi32(w[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * i])));
      // Each call does two rounds and returns the new ABEF, while the old ABEF serves as the new
      // CDGH. The two variables therefore trade roles here and trade back in the second call,
      // which uses the upper two message words, moved down by the shuffle.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the regrouping, so that HexDigest reads a to h in order whichever path ran.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

} // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::CompressBlocks(const unsigned char* data, size_t blocks) {
#ifdef KESTRUN_SHA_EXTENSIONS
  if (HasShaExtensions()) return CompressWithExtensions(state_, data, blocks);
#endif
  for (; blocks > 0; --blocks, data += 64) Compress(data);
}

void Sha256::Compress(const unsigned char* block) {
  std::array<uint32_t, 64> w{};
  for (int i = 0; i < 16; ++i) w[i] = BigEndianWord(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::Update(std::string_view bytes) {
  totalBytes_ += bytes.size();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t size = bytes.size();
  // Completes a started block first. With 60 bytes pending and 200 arriving, 4 fill the block, 3
  // blocks of the other 196 are compressed in place and 4 bytes stay pending. On return
  // pendingSize_ is below 64 either way.
  if (pendingSize_ > 0) {
    const size_t take = std::min(size, pending_.size() - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, data, take);
    pendingSize_ += take;
    data += take;
    size -= take;
    if (pendingSize_ < pending_.size()) return;
    CompressBlocks(pending_.data(), 1);
    pendingSize_ = 0;
  }
  CompressBlocks(data, size / 64);
  std::memcpy(pending_.data(), data + size / 64 * 64, size % 64);
  pendingSize_ = size % 64;
}

std::string Sha256::HexDigest() {
  // Taken before the padding, because Update adds the padding bytes to totalBytes_ too.
  const uint64_t bits = totalBytes_ * 8;
  const unsigned char one = 0x80;
  // The padding is 0x80, zeros up to byte 56 of a block, then the bit count in eight big-endian
  // bytes, which fills the block and so gets it compressed. A 3-byte message takes 52 zeros; a
  // 60-byte one has no room left for the count, so its zeros run on into a second block, 3 + 56 of
  // them.
  Update(std::string_view(reinterpret_cast<const char*>(&one), 1));
  const unsigned char zero = 0;
  while (pendingSize_ != 56) Update(std::string_view(reinterpret_cast<const char*>(&zero), 1));
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  Update(std::string_view(reinterpret_cast<const char*>(length), 8));
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (uint32_t word : state_) {
    for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(word >> shift) & 0xFu];
  }
  return hex;
}

std::string Sha256::Of(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.HexDigest();
}

std::string Sha256::OfFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileOpenError(path.string(), ReasonOf(errno));
  Sha256 hash;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved before close, which may overwrite errno.
      const std::error_code reason = ReasonOf(errno);
      ::close(fd);
      throw EInOutError("Unable to read file " + path.string(), reason);
    }
    if (got == 0) break;
    hash.Update(std::string_view(buffer, static_cast<size_t>(got)));
  }
  ::close(fd);
  return hash.HexDigest();
}

} // namespace common
