#pragma once

#include <cstddef>
#include <cstdint>

// DSA signature check over SHA-1 with a 512-bit p and a 160-bit q.
//
// Integers travel as little-endian bytes and are worked on as arrays of
// 16-bit limbs, least significant first; products are Montgomery products.
// A signature is 40 bytes, r then s; the digest is read as the 20 bytes of
// HashDigest, one little-endian integer.

constexpr int kPLimbs = 32;  // values modulo p
constexpr int kQLimbs = 10;  // values modulo q
constexpr int kMaxLimbs = 32;

// CheckSignature results.
constexpr int kSignValid = 0;
constexpr int kSignZero = 1799;         // r or s is zero
constexpr int kSignOutOfRange = 30471;  // r or s is not below q
constexpr int kSignMismatch = 3855;

// Little-endian bytes to limbs; an odd final byte fills the low half of the last limb.
void packLAN(const unsigned char* bytes, uint16_t* limbs, size_t length);

// out = a*b*2^(-16n) mod m for n-limb values (n <= kMaxLimbs), with
// mprime = -m^-1 mod 2^16. The result fits in n limbs but may be m or more.
// out may be a or b.
void multmodLAN(const uint16_t* a, const uint16_t* b, uint16_t* out, const uint16_t* m, uint16_t mprime, int n);

// `steps` one-limb Montgomery reduction steps of `value` by m, in place:
// value becomes (value + U*m) / 2^(16*steps) for the U below 2^(16*steps)
// that makes the division exact. The result is below value/2^(16*steps) + m
// and must fit in value_limbs limbs, as it does when a 32-limb value is
// reduced by 32 steps.
void privLAN(uint16_t* value, const uint16_t* m, uint16_t mprime, int value_limbs, int m_limbs, int steps);

// out = bytes^-1 mod q, both 20 little-endian bytes; bytes must be in 1..q-1.
void invertLAN(const unsigned char* bytes, unsigned char* out);

// The next sliding window of a 40-bit exponent chunk (5 little-endian bytes)
// at or below bit `from`: returns the bit where the window ends and sets
// *value to its odd value, or returns -1 when no bit is set there.
int stelLAN(const unsigned char* chunk, int from, int width, unsigned* value);

// result = g^u1 * y^u2 mod p in Montgomery form (32 limbs, may be p or more).
// u1 and u2 are 20 little-endian bytes; keytable holds, for i = 0..3, entry 2i
// = y^(2^(40i)) and entry 2i+1 its cube, in Montgomery form.
void expmodLAN(uint16_t* result, const unsigned char* u1, const uint16_t keytable[8][kPLimbs], const unsigned char* u2);

// The key table of expmodLAN from the 256-byte public-key block.
void BuildKeyTable(const unsigned char* key, uint16_t keytable[8][kPLimbs]);

// key: the 256-byte public-key block; signature: 40 bytes; digest: 20 bytes.
int CheckSignature(const unsigned char* key, const unsigned char* signature, const unsigned char* digest);

// SHA-1 of the buffer, then CheckSignature.
int CheckBufferSign(const void* buffer, size_t length, const unsigned char* key, const unsigned char* signature);
