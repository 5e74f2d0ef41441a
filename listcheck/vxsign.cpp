#include "listcheck/vxsign.h"

#include "listcheck/hash.h"
#include "listcheck/vxconst.h"

#include <cstring>

namespace {

constexpr int kChunks = 4;
constexpr int kChunkBits = 40;
constexpr int kChunkBytes = kChunkBits / 8;
constexpr int kGWindow = 5;
constexpr int kYWindow = 2;
constexpr int kGEntries = 1 << (kGWindow - 1);  // odd window values 1..31

int compare(const uint16_t* a, const uint16_t* b, int n) {
  for (int k = n - 1; k >= 0; --k)
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
  return 0;
}

// a -= b over n limbs; returns the borrow out.
uint32_t subtract(uint16_t* a, const uint16_t* b, int n) {
  uint32_t borrow = 0;
  for (int k = 0; k < n; ++k) {
    uint32_t d = uint32_t(a[k]) - b[k] - borrow;
    a[k] = uint16_t(d);
    borrow = (d >> 16) & 1;
  }
  return borrow;
}

void unpack(const uint16_t* limbs, unsigned char* bytes, int n) {
  for (int k = 0; k < n; ++k) {
    bytes[2 * k] = uint8_t(limbs[k]);
    bytes[2 * k + 1] = uint8_t(limbs[k] >> 8);
  }
}

struct moduli {
  uint16_t p[kPLimbs];
  uint16_t q[kQLimbs];
  moduli() {
    packLAN(pLAN, p, sizeof pLAN);
    packLAN(qLAN, q, sizeof qLAN);
  }
};

void multq(const uint16_t* a, const uint16_t* b, uint16_t* out, const moduli& m) {
  multmodLAN(a, b, out, m.q, qMinvLAN, kQLimbs);
}

bool below_q(const unsigned char* bytes, const moduli& m) {
  uint16_t v[kQLimbs];
  packLAN(bytes, v, 20);
  return compare(v, m.q, kQLimbs) < 0;
}

bool zero20(const unsigned char* bytes) {
  for (int k = 0; k < 20; ++k)
    if (bytes[k] != 0) return false;
  return true;
}

// One exponent chunk of the multi-exponentiation and its current window.
struct chunk_walk {
  const unsigned char* bytes;
  int width;
  int end;         // bit where the current window ends, -1 when done
  unsigned value;  // the current window's odd value
  void start(const unsigned char* b, int w) {
    bytes = b;
    width = w;
    end = stelLAN(bytes, kChunkBits - 1, width, &value);
  }
  void advance() { end = end > 0 ? stelLAN(bytes, end - 1, width, &value) : -1; }
};

}  // namespace

void packLAN(const unsigned char* bytes, uint16_t* limbs, size_t length) {
  for (size_t k = 0; k + 1 < length; k += 2) limbs[k / 2] = uint16_t(bytes[k] | (bytes[k + 1] << 8));
  if (length % 2 != 0) limbs[length / 2] = bytes[length - 1];
}

void multmodLAN(const uint16_t* a, const uint16_t* b, uint16_t* out, const uint16_t* m, uint16_t mprime, int n) {
  // t holds 16-bit digits in 32-bit cells; n+2 cells take the carries.
  uint32_t t[kMaxLimbs + 2] = {0};
  for (int i = 0; i < n; ++i) {
    const uint32_t ai = a[i];
    uint32_t carry = 0;
    for (int j = 0; j < n; ++j) {
      uint32_t s = t[j] + ai * b[j] + carry;
      t[j] = s & 0xFFFF;
      carry = s >> 16;
    }
    uint32_t s = t[n] + carry;
    t[n] = s & 0xFFFF;
    t[n + 1] += s >> 16;

    const uint32_t u = (t[0] * mprime) & 0xFFFF;
    carry = (t[0] + u * m[0]) >> 16;
    for (int j = 1; j < n; ++j) {
      s = t[j] + u * m[j] + carry;
      t[j - 1] = s & 0xFFFF;
      carry = s >> 16;
    }
    s = t[n] + carry;
    t[n - 1] = s & 0xFFFF;
    t[n] = t[n + 1] + (s >> 16);
    t[n + 1] = 0;
  }
  uint16_t r[kMaxLimbs + 1];
  for (int k = 0; k <= n; ++k) r[k] = uint16_t(t[k]);
  // The sum is below 2m; only a sum that does not fit in n limbs is reduced.
  while (r[n] != 0) {
    uint32_t borrow = subtract(r, m, n);
    r[n] = uint16_t(r[n] - borrow);
  }
  std::memcpy(out, r, sizeof(uint16_t) * size_t(n));
}

void privLAN(uint16_t* value, const uint16_t* m, uint16_t mprime, int value_limbs, int m_limbs, int steps) {
  // One cell more than the value: the sum may carry past its top limb before the shift.
  uint32_t t[kMaxLimbs + 2] = {0};
  for (int k = 0; k < value_limbs; ++k) t[k] = value[k];
  int top = value_limbs + 1;
  for (int step = 0; step < steps; ++step) {
    const uint32_t u = (t[0] * mprime) & 0xFFFF;
    uint32_t carry = 0;
    for (int j = 0; j < top; ++j) {
      uint32_t s = t[j] + (j < m_limbs ? u * m[j] : 0) + carry;
      t[j] = s & 0xFFFF;
      carry = s >> 16;
    }
    for (int j = 1; j < top; ++j) t[j - 1] = t[j];
    t[top - 1] = 0;
  }
  for (int k = 0; k < value_limbs; ++k) value[k] = uint16_t(t[k]);
}

void invertLAN(const unsigned char* bytes, unsigned char* out) {
  // q is prime, so the inverse is bytes^(q-2); the power is taken in Montgomery form.
  const moduli m;
  uint16_t c2k[kQLimbs], x[kQLimbs], acc[kQLimbs], e[kQLimbs];
  packLAN(c2kLAN, c2k, 20);
  packLAN(bytes, x, 20);
  multq(x, c2k, x, m);  // x * 2^160 mod q
  const uint16_t one[kQLimbs] = {1};
  multq(one, c2k, acc, m);  // 1 in Montgomery form
  std::memcpy(e, m.q, sizeof e);
  const uint16_t two[kQLimbs] = {2};
  subtract(e, two, kQLimbs);
  for (int bit = 16 * kQLimbs - 1; bit >= 0; --bit) {
    multq(acc, acc, acc, m);
    if ((e[bit / 16] >> (bit % 16)) & 1) multq(acc, x, acc, m);
  }
  multq(acc, one, acc, m);  // out of Montgomery form; below q since acc is not 0 mod q
  unpack(acc, out, kQLimbs);
}

int stelLAN(const unsigned char* chunk, int from, int width, unsigned* value) {
  auto bit = [chunk](int b) { return (chunk[b >> 3] >> (b & 7)) & 1; };
  int high = from;
  while (high >= 0 && !bit(high)) --high;
  if (high < 0) return -1;
  int low = high - width + 1;
  if (low < 0) low = 0;
  while (!bit(low)) ++low;  // ends on a set bit, so the value is odd
  unsigned v = 0;
  for (int b = high; b >= low; --b) v = (v << 1) | unsigned(bit(b));
  *value = v;
  return low;
}

void expmodLAN(uint16_t* result, const unsigned char* u1, const uint16_t keytable[8][kPLimbs],
               const unsigned char* u2) {
  const moduli m;
  // Chunks 0-3 are u1's (bases g^(2^(40i)), table aLAN), 4-7 are u2's (key table).
  chunk_walk walk[2 * kChunks];
  for (int i = 0; i < kChunks; ++i) {
    walk[i].start(u1 + kChunkBytes * i, kGWindow);
    walk[kChunks + i].start(u2 + kChunkBytes * i, kYWindow);
  }
  auto entry = [&](int c, uint16_t* out) {
    const unsigned idx = (walk[c].value - 1) / 2;
    if (c < kChunks)
      packLAN(aLAN + size_t(kPLimbs * 2) * (size_t(kGEntries) * size_t(c) + idx), out, kPLimbs * 2);
    else
      std::memcpy(out, keytable[2 * (c - kChunks) + idx], sizeof(uint16_t) * kPLimbs);
  };

  int top = -1;
  for (const chunk_walk& w : walk)
    if (w.end > top) top = w.end;
  if (top < 0) {
    // Both exponents are zero: the product is 1, i.e. 2^512 mod p = 2^512 - p.
    uint16_t zero[kPLimbs] = {0};
    std::memcpy(result, zero, sizeof zero);
    subtract(result, m.p, kPLimbs);
    return;
  }
  uint16_t acc[kPLimbs], factor[kPLimbs];
  bool have = false;
  for (int pos = top; pos >= 0; --pos) {
    if (have) multmodLAN(acc, acc, acc, m.p, pMinvLAN, kPLimbs);
    for (chunk_walk& w : walk) {
      if (w.end != pos) continue;
      const int c = int(&w - walk);
      if (!have) {
        entry(c, acc);
        have = true;
      } else {
        entry(c, factor);
        multmodLAN(acc, factor, acc, m.p, pMinvLAN, kPLimbs);
      }
      w.advance();
    }
  }
  std::memcpy(result, acc, sizeof acc);
}

void BuildKeyTable(const unsigned char* key, uint16_t keytable[8][kPLimbs]) {
  const moduli m;
  for (int i = 0; i < kChunks; ++i) {
    packLAN(key + 64 * i, keytable[2 * i], 64);
    // The cube as two Montgomery products stays in Montgomery form.
    multmodLAN(keytable[2 * i], keytable[2 * i], keytable[2 * i + 1], m.p, pMinvLAN, kPLimbs);
    multmodLAN(keytable[2 * i + 1], keytable[2 * i], keytable[2 * i + 1], m.p, pMinvLAN, kPLimbs);
  }
}

int CheckSignature(const unsigned char* key, const unsigned char* signature, const unsigned char* digest) {
  const moduli m;
  const unsigned char* r = signature;
  const unsigned char* s = signature + 20;
  if (!below_q(r, m)) return kSignOutOfRange;
  if (zero20(r)) return kSignZero;
  if (!below_q(s, m)) return kSignOutOfRange;
  if (zero20(s)) return kSignZero;

  uint16_t keytable[8][kPLimbs];
  BuildKeyTable(key, keytable);

  unsigned char wbytes[20];
  invertLAN(s, wbytes);
  uint16_t w[kQLimbs], e[kQLimbs], rl[kQLimbs], c2k[kQLimbs], u[kQLimbs];
  packLAN(wbytes, w, 20);
  packLAN(digest, e, 20);
  packLAN(r, rl, 20);
  packLAN(c2kLAN, c2k, 20);
  unsigned char u1[20], u2[20];
  multq(e, w, u, m);
  multq(u, c2k, u, m);
  unpack(u, u1, kQLimbs);
  multq(rl, w, u, m);
  multq(u, c2k, u, m);
  unpack(u, u2, kQLimbs);

  uint16_t x[kPLimbs];
  expmodLAN(x, u1, keytable, u2);
  privLAN(x, m.p, pMinvLAN, kPLimbs, kPLimbs, kPLimbs);  // out of Montgomery form
  privLAN(x, m.q, qMinvLAN, kPLimbs, kQLimbs, kPLimbs);  // x * 2^-512 mod q, at most q
  uint16_t ckn[kQLimbs], v[kQLimbs];
  packLAN(cknLAN, ckn, 20);
  multq(x, ckn, v, m);
  if (compare(v, m.q, kQLimbs) >= 0) subtract(v, m.q, kQLimbs);
  return compare(v, rl, kQLimbs) == 0 ? kSignValid : kSignMismatch;
}

int CheckBufferSign(const void* buffer, size_t length, const unsigned char* key, const unsigned char* signature) {
  HASHSTRUCT h;
  InitHash(&h);
  HashBuf(buffer, length, &h);
  EndHash(&h);
  unsigned char digest[20];
  HashDigest(&h, digest);
  return CheckSignature(key, signature, digest);
}
