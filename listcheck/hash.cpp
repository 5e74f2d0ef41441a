#include "listcheck/hash.h"

#include <cstring>

namespace {

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t load_be(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// One 64-byte block; the message schedule is kept as a 16-word ring.
void compress(uint32_t H[5], const unsigned char* block) {
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = load_be(block + 4 * t);
  uint32_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4];
  auto next = [&w](int t) {
    uint32_t v = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = v;
    return v;
  };
  auto round = [&](uint32_t f, uint32_t k, uint32_t wt) {
    uint32_t tmp = rol(a, 5) + f + e + k + wt;
    e = d;
    d = c;
    c = rol(b, 30);
    b = a;
    a = tmp;
  };
  for (int t = 0; t < 16; ++t) round((b & c) | (~b & d), 0x5A827999u, w[t]);
  for (int t = 16; t < 20; ++t) round((b & c) | (~b & d), 0x5A827999u, next(t));
  for (int t = 20; t < 40; ++t) round(b ^ c ^ d, 0x6ED9EBA1u, next(t));
  for (int t = 40; t < 60; ++t) round((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, next(t));
  for (int t = 60; t < 80; ++t) round(b ^ c ^ d, 0xCA62C1D6u, next(t));
  H[0] += a;
  H[1] += b;
  H[2] += c;
  H[3] += d;
  H[4] += e;
}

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
