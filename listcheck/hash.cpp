/*
 * Computes SHA-1 over bytes fed in pieces: InitHash sets the state, HashBuf gathers input into
 * 64-byte blocks, EndHash appends the padding and bit length, and HashDigest reads the five words
 * out. Whole blocks go through compress_blocks, which chooses between the portable unrolled
 * compress and, on x86 builds with GCC-compatible compilers, the processor's SHA instructions when
 * CPUID reports them. The choice lives in one static flag that UseHashInstructions can switch off
 * or back on. Calls run InitHash, then any number of HashBuf calls, then EndHash before
 * HashDigest.
 */
#include "listcheck/hash.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// Rotates left; the callers here pass only 1, 5 and 30, which keeps the right shift 32 - n within
// 1..31.
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads four bytes as a big-endian word, so bytes 01 02 03 04 give 0x01020304.
inline uint32_t load_be(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// One 64-byte block, fully unrolled: the variables rotate through the macro
// arguments instead of being moved, and the message schedule is a 16-word ring.
#define SHA1_W(t) (w[(t)&15] = rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
// F1 takes c where b is set and d elsewhere (rounds 0-19), F2 is parity (rounds 20-39 and 60-79),
// and F3 is majority (rounds 40-59).
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// Only e and b change; callers permute the names instead of moving five words, so after five
// rounds every name holds its first role again and SHA1_FIVE calls can be chained.
#define SHA1_ROUND(a, b, c, d, e, f, k, wt)   \
  do {                                        \
    e += rol(a, 5) + f(b, c, d) + (k) + (wt); \
    b = rol(b, 30);                           \
  } while (0)
#define SHA1_FIVE(t, f, k, W)                  \
  SHA1_ROUND(a, b, c, d, e, f, k, W((t) + 0)); \
  SHA1_ROUND(e, a, b, c, d, f, k, W((t) + 1)); \
  SHA1_ROUND(d, e, a, b, c, f, k, W((t) + 2)); \
  SHA1_ROUND(c, d, e, a, b, f, k, W((t) + 3)); \
  SHA1_ROUND(b, c, d, e, a, f, k, W((t) + 4))
// A plain read for rounds 0-14, while w still holds the block's own words.
#define SHA1_LOAD(t) (w[t])

void compress(uint32_t H[5], const unsigned char* block) {
  // Holds only the last 16 schedule words: SHA1_W(t) reads slots t-3, t-8, t-14 and t-16 modulo
  // 16, so for t = 16 it reads w[13], w[8], w[2] and w[0], then overwrites w[0].
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = load_be(block + 4 * t);
  uint32_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4];
  SHA1_FIVE(0, SHA1_F1, 0x5A827999u, SHA1_LOAD);
  SHA1_FIVE(5, SHA1_F1, 0x5A827999u, SHA1_LOAD);
  SHA1_FIVE(10, SHA1_F1, 0x5A827999u, SHA1_LOAD);
  // Round 15 is written out because rounds 16-19 already need the expanded schedule, which breaks
  // the five-round grouping.
  SHA1_ROUND(a, b, c, d, e, SHA1_F1, 0x5A827999u, w[15]);
  SHA1_ROUND(e, a, b, c, d, SHA1_F1, 0x5A827999u, SHA1_W(16));
  SHA1_ROUND(d, e, a, b, c, SHA1_F1, 0x5A827999u, SHA1_W(17));
  SHA1_ROUND(c, d, e, a, b, SHA1_F1, 0x5A827999u, SHA1_W(18));
  SHA1_ROUND(b, c, d, e, a, SHA1_F1, 0x5A827999u, SHA1_W(19));
  SHA1_FIVE(20, SHA1_F2, 0x6ED9EBA1u, SHA1_W);
  SHA1_FIVE(25, SHA1_F2, 0x6ED9EBA1u, SHA1_W);
  SHA1_FIVE(30, SHA1_F2, 0x6ED9EBA1u, SHA1_W);
  SHA1_FIVE(35, SHA1_F2, 0x6ED9EBA1u, SHA1_W);
  SHA1_FIVE(40, SHA1_F3, 0x8F1BBCDCu, SHA1_W);
  SHA1_FIVE(45, SHA1_F3, 0x8F1BBCDCu, SHA1_W);
  SHA1_FIVE(50, SHA1_F3, 0x8F1BBCDCu, SHA1_W);
  SHA1_FIVE(55, SHA1_F3, 0x8F1BBCDCu, SHA1_W);
  SHA1_FIVE(60, SHA1_F2, 0xCA62C1D6u, SHA1_W);
  SHA1_FIVE(65, SHA1_F2, 0xCA62C1D6u, SHA1_W);
  SHA1_FIVE(70, SHA1_F2, 0xCA62C1D6u, SHA1_W);
  SHA1_FIVE(75, SHA1_F2, 0xCA62C1D6u, SHA1_W);
  // Feed-forward: the block's result is added to the chaining words, not stored over them.
  H[0] += a;
  H[1] += b;
  H[2] += c;
  H[3] += d;
  H[4] += e;
}

#undef SHA1_W
#undef SHA1_F1
#undef SHA1_F2
#undef SHA1_F3
#undef SHA1_ROUND
#undef SHA1_FIVE
#undef SHA1_LOAD

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define LISTCHECK_SHA_INSTRUCTIONS 1

// The processor's SHA instructions: four rounds per instruction, the message schedule
// in vector registers. Used only where the processor has them (see sha_instructions).
__attribute__((target("sha,ssse3,sse4.1"))) void compress_sha_instructions(uint32_t H[5], const unsigned char* p,
                                                                           size_t blocks) {
  // Byte-reversal mask: each 16-byte load becomes four big-endian words, with the first word in
  // the high lane as the instructions expect.
  const __m128i byte_order = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
  // Reverses the word order so H[0] sits in the high lane; the same shuffle at the store undoes
  // it.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(H)), 0x1B);
  __m128i e0 = _mm_set_epi32(int(H[4]), 0, 0, 0);
  __m128i e1;
  for (; blocks != 0; --blocks, p += 64) {
    const __m128i abcd_saved = abcd;
    const __m128i e_saved = e0;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byte_order);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), byte_order);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), byte_order);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), byte_order);

    // Rounds 0-15 take the block's own words.
    e0 = _mm_add_epi32(e0, m0);
    e1 = abcd;
    // The immediate 0-3 selects the round function and constant of each twenty-round group.
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);

    // e0 and e1 take turns: one copies abcd before the rounds, and sha1nexte later turns that
    // copy's rotated A into the E for the next four rounds, added to the next message words.
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    // Message expansion overlaps the rounds: msg1 and the xor prepare the words, and msg2 finishes
    // the next four schedule words.
    m0 = _mm_sha1msg1_epu32(m0, m1);

    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);

    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    m0 = _mm_sha1msg2_epu32(m0, m3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    m2 = _mm_sha1msg1_epu32(m2, m3);
    m1 = _mm_xor_si128(m1, m3);

    // Rounds 16-67: four at a time, the schedule rotating through m0..m3.
#define SHA_NI_FOUR(ea, eb, ma, mb, mc, md, f) \
  ea = _mm_sha1nexte_epu32(ea, ma);            \
  eb = abcd;                                   \
  mb = _mm_sha1msg2_epu32(mb, ma);             \
  abcd = _mm_sha1rnds4_epu32(abcd, ea, f);     \
  md = _mm_sha1msg1_epu32(md, ma);             \
  mc = _mm_xor_si128(mc, ma)
    SHA_NI_FOUR(e0, e1, m0, m1, m2, m3, 0);  // 16-19
    SHA_NI_FOUR(e1, e0, m1, m2, m3, m0, 1);  // 20-23
    SHA_NI_FOUR(e0, e1, m2, m3, m0, m1, 1);  // 24-27
    SHA_NI_FOUR(e1, e0, m3, m0, m1, m2, 1);  // 28-31
    SHA_NI_FOUR(e0, e1, m0, m1, m2, m3, 1);  // 32-35
    SHA_NI_FOUR(e1, e0, m1, m2, m3, m0, 1);  // 36-39
    SHA_NI_FOUR(e0, e1, m2, m3, m0, m1, 2);  // 40-43
    SHA_NI_FOUR(e1, e0, m3, m0, m1, m2, 2);  // 44-47
    SHA_NI_FOUR(e0, e1, m0, m1, m2, m3, 2);  // 48-51
    SHA_NI_FOUR(e1, e0, m1, m2, m3, m0, 2);  // 52-55
    SHA_NI_FOUR(e0, e1, m2, m3, m0, m1, 2);  // 56-59
    SHA_NI_FOUR(e1, e0, m3, m0, m1, m2, 3);  // 60-63
    SHA_NI_FOUR(e0, e1, m0, m1, m2, m3, 3);  // 64-67
#undef SHA_NI_FOUR

    // Rounds 68-79: the schedule runs out.
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    m3 = _mm_xor_si128(m3, m1);

    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);

    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);

    // Adds the saved E to the final state, matching H[4] += e in the portable code; the add below
    // does the same for A to D.
    e0 = _mm_sha1nexte_epu32(e0, e_saved);
    abcd = _mm_add_epi32(abcd, abcd_saved);
  }
  // H is written once, after the last block, so it is unchanged until the call returns.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H), _mm_shuffle_epi32(abcd, 0x1B));
  H[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

// True only when CPUID leaf 1 reports SSSE3 and SSE4.1 and leaf 7, subleaf 0, sets the tested ebx
// bit; a missing leaf gives false.
bool processor_has_sha_instructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29)) != 0;
}
#endif

// A function-local static, so the CPUID probe runs once, on first use; returning a reference lets
// UseHashInstructions overwrite it.
bool& sha_instructions() {
#ifdef LISTCHECK_SHA_INSTRUCTIONS
  static bool use = processor_has_sha_instructions();
#else
  static bool use = false;
#endif
  return use;
}

void compress_blocks(uint32_t H[5], const unsigned char* p, size_t blocks) {
#ifdef LISTCHECK_SHA_INSTRUCTIONS
  if (sha_instructions()) {
    compress_sha_instructions(H, p, blocks);
    return;
  }
#endif
  for (; blocks != 0; --blocks, p += 64) compress(H, p);
}

}  // namespace

// Turning the instructions on probes CPUID again, so a request on a processor without them keeps
// the portable code and returns false.
bool UseHashInstructions(bool use) {
#ifdef LISTCHECK_SHA_INSTRUCTIONS
  sha_instructions() = use && processor_has_sha_instructions();
#else
  (void)use;
#endif
  return sha_instructions();
}

// The standard SHA-1 starting words; both byte counts start at zero.
void InitHash(HASHSTRUCT* h) {
  h->_H[0] = 0x67452301u;
  h->_H[1] = 0xEFCDAB89u;
  h->_H[2] = 0x98BADCFEu;
  h->_H[3] = 0x10325476u;
  h->_H[4] = 0xC3D2E1F0u;
  h->HashLen = 0;
  h->poshash = 0;
}

void HashBuf(const void* bytes, size_t length, HASHSTRUCT* h) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  h->HashLen += length;
  // First tops up a partly filled W; if the new bytes still do not fill it, they are only stored
  // and the call ends.
  if (h->poshash != 0) {
    size_t take = 64 - h->poshash;
    if (take > length) take = length;
    std::memcpy(h->W + h->poshash, p, take);
    h->poshash += unsigned(take);
    p += take;
    length -= take;
    if (h->poshash < 64) return;
    compress_blocks(h->_H, h->W, 1);
    h->poshash = 0;
  }
  // Whole blocks are hashed straight from the caller's buffer; only the remainder, under 64 bytes,
  // goes to W. For 150 bytes with W empty, two blocks are hashed and 22 bytes are kept.
  compress_blocks(h->_H, p, length / 64);
  p += length / 64 * 64;
  length %= 64;
  if (length != 0) std::memcpy(h->W, p, length);
  h->poshash = unsigned(length);
}

void EndHash(HASHSTRUCT* h) {
  const uint64_t bits = h->HashLen * 8;
  // The pad starts with 0x80 and zeros. The longest case, poshash 56, needs 64 pad bytes plus 8
  // length bytes, which fits in 72.
  unsigned char pad[72] = {0x80};
  // Pad to 56 bytes modulo 64, then the message length in bits, big-endian.
  size_t padlen = (h->poshash < 56 ? 56 : 120) - h->poshash;
  // The length goes after padlen bytes, so poshash + padlen + 8 is 64 or 128: poshash 10 gives
  // padlen 46 and one block, and poshash 60 gives padlen 60 and two blocks.
  for (int k = 0; k < 8; ++k) pad[padlen + k] = static_cast<unsigned char>(bits >> (56 - 8 * k));
  const uint64_t len = h->HashLen;
  HashBuf(pad, padlen + 8, h);
  // Restores the message length so HashLen does not count the padding.
  h->HashLen = len;
}

// Word k supplies bytes 4k to 4k+3, low byte first, so an H0 of 0x67452301 reads as 01 23 45 67.
void HashDigest(const HASHSTRUCT* h, unsigned char digest[20]) {
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 4; ++j) digest[4 * k + j] = static_cast<unsigned char>(h->_H[k] >> (8 * j));
}
