#include "listcheck/hash.h"

#include <cstring>

namespace {

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t load_be(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// One 64-byte block, fully unrolled: the variables rotate through the macro
// arguments instead of being moved, and the message schedule is a 16-word ring.
#define SHA1_W(t) (w[(t)&15] = rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define SHA1_ROUND(a, b, c, d, e, f, k, wt) \
  do {                                      \
    e += rol(a, 5) + f(b, c, d) + (k) + (wt); \
    b = rol(b, 30);                         \
  } while (0)
#define SHA1_FIVE(t, f, k, W)                       \
  SHA1_ROUND(a, b, c, d, e, f, k, W((t) + 0));        \
  SHA1_ROUND(e, a, b, c, d, f, k, W((t) + 1));        \
  SHA1_ROUND(d, e, a, b, c, f, k, W((t) + 2));        \
  SHA1_ROUND(c, d, e, a, b, f, k, W((t) + 3));        \
  SHA1_ROUND(b, c, d, e, a, f, k, W((t) + 4))
#define SHA1_LOAD(t) (w[t])

void compress(uint32_t H[5], const unsigned char* block) {
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = load_be(block + 4 * t);
  uint32_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4];
  SHA1_FIVE(0, SHA1_F1, 0x5A827999u, SHA1_LOAD);
  SHA1_FIVE(5, SHA1_F1, 0x5A827999u, SHA1_LOAD);
  SHA1_FIVE(10, SHA1_F1, 0x5A827999u, SHA1_LOAD);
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

}  // namespace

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
  if (h->poshash != 0) {
    size_t take = 64 - h->poshash;
    if (take > length) take = length;
    std::memcpy(h->W + h->poshash, p, take);
    h->poshash += unsigned(take);
    p += take;
    length -= take;
    if (h->poshash < 64) return;
    compress(h->_H, h->W);
    h->poshash = 0;
  }
  for (; length >= 64; p += 64, length -= 64) compress(h->_H, p);
  if (length != 0) std::memcpy(h->W, p, length);
  h->poshash = unsigned(length);
}

void EndHash(HASHSTRUCT* h) {
  const uint64_t bits = h->HashLen * 8;
  unsigned char pad[72] = {0x80};
  // Pad to 56 bytes modulo 64, then the message length in bits, big-endian.
  size_t padlen = (h->poshash < 56 ? 56 : 120) - h->poshash;
  for (int k = 0; k < 8; ++k) pad[padlen + k] = static_cast<unsigned char>(bits >> (56 - 8 * k));
  const uint64_t len = h->HashLen;
  HashBuf(pad, padlen + 8, h);
  h->HashLen = len;
}

void HashDigest(const HASHSTRUCT* h, unsigned char digest[20]) {
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 4; ++j) digest[4 * k + j] = static_cast<unsigned char>(h->_H[k] >> (8 * j));
}
