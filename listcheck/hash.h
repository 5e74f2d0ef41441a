#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1 state: the five result words, the count of bytes fed, and the block
// being filled.
struct HASHSTRUCT {
  uint32_t _H[5];
  // Kept in 64 bits so that texts of any size up to 2^61 bytes hash correctly.
  uint64_t HashLen;
  unsigned char W[64];
  unsigned poshash;  // bytes waiting in W
};

void InitHash(HASHSTRUCT* h);
void HashBuf(const void* bytes, size_t length, HASHSTRUCT* h);
void EndHash(HASHSTRUCT* h);

// Whether the processor's SHA instructions do the work; they do when it has them. Asking
// for them where they are missing keeps the portable code. Returns what is now used.
bool UseHashInstructions(bool use);

// The 20 digest bytes as the signature check reads them: H0 first, each word
// least significant byte first.
void HashDigest(const HASHSTRUCT* h, unsigned char digest[20]);
