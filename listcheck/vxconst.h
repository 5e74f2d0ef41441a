#pragma once

#include <cstdint>

// The verification key and the tables derived from it, all little-endian.
// They are generated from a key file by tools/vxkeygen.py; the program and its
// test build link different sets, so the signature code only declares them.
extern const unsigned char qLAN[20];        // the prime q
extern const unsigned char pLAN[64];        // the prime p
extern const unsigned char aLAN[4096];      // g^(j*2^(40i)) mod p, Montgomery form, i-major, odd j
extern const unsigned char PublicKey[256];  // y^(2^(40i)) mod p, Montgomery form, i = 0..3
extern const unsigned char c2kLAN[20];      // 2^320 mod q
extern const unsigned char cknLAN[20];      // 2^672 mod q
extern const uint16_t pMinvLAN;             // -p^-1 mod 2^16
extern const uint16_t qMinvLAN;             // -q^-1 mod 2^16
