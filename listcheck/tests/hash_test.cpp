#include "listcheck/hash.h"

#include "listcheck/tests/test_util.h"

#include <gtest/gtest.h>

#include <string>

using listcheck_test::to_hex;

namespace {

// The usual way of writing a digest: H0..H4, each most significant byte first.
std::string standard_hex(const HASHSTRUCT& h) {
  char buf[41];
  for (int k = 0; k < 5; ++k) snprintf(buf + 8 * k, 9, "%08x", h._H[k]);
  return buf;
}

std::string sha1(const std::string& text, size_t step) {
  HASHSTRUCT h;
  InitHash(&h);
  for (size_t at = 0; at < text.size(); at += step) HashBuf(text.data() + at, std::min(step, text.size() - at), &h);
  EndHash(&h);
  return standard_hex(h);
}

std::string bytes_0_to_63() {
  std::string s;
  for (int k = 0; k < 64; ++k) s += char(k);
  return s;
}

struct vector_case {
  const char* name;
  std::string text;
  const char* digest;
};

// 55 and 56 bytes are the last lengths whose padding fits in one block and
// the first that need a second one; 64 fills a block exactly.
const vector_case kVectors[] = {
    {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"55 bytes", std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
    {"56 bytes", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"64 bytes", bytes_0_to_63(), "c6138d514ffa2135bfce0ed0b8fac65669917ec7"},
    {"1000 bytes", std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    {"a million bytes", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

}  // namespace

TEST(Hash, MatchesKnownVectorsFedInAnyPieces) {
  // Feeding in pieces that straddle block boundaries catches a lost or
  // doubled byte in the partial-block buffer. Both the portable code and, where
  // the processor has them, its SHA instructions must give the same digests.
  const bool instructions = UseHashInstructions(true);
  for (bool use : {false, true}) {
    if (use && !instructions) continue;
    UseHashInstructions(use);
    for (const vector_case& v : kVectors) {
      for (size_t step : {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), size_t(1) << 20}) {
        SCOPED_TRACE(std::string(v.name) + ", pieces of " + std::to_string(step) + (use ? ", instructions" : ""));
        EXPECT_EQ(sha1(v.text, step), v.digest);
      }
    }
  }
  UseHashInstructions(true);
}

TEST(Hash, DigestBytesAreEachWordLeastSignificantFirst) {
  HASHSTRUCT h;
  InitHash(&h);
  HashBuf("abc", 3, &h);
  EndHash(&h);
  unsigned char digest[20];
  HashDigest(&h, digest);
  // a9993e36 4706816a ba3e2571 7850c26c 9cd0d89d, each word reversed.
  EXPECT_EQ(to_hex(digest, 20), "363e99a96a81064771253eba6cc250789dd8d09c");
}
