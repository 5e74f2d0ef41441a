/*
 * Tests the signature check using signatures made by the test signer with the test key. A
 * signature is 40 bytes: r, then s, each 20 little-endian bytes. CheckSignature rejects r out of
 * range, then r zero, then s out of range, then s zero, before any arithmetic. Other tests alter
 * the text, the digest's byte order and the length to show that only the exact signed bytes match.
 */
#include "listcheck/hash.h"
#include "listcheck/vxconst.h"
#include "listcheck/vxsign.h"

#include "listcheck/tests/test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using listcheck_test::hex_bytes;
using listcheck_test::sign_text;

namespace {

// The same hash steps as CheckBufferSign, so CheckSignature receives the digest bytes it would
// compute itself.
std::vector<unsigned char> digest_of(const std::string& text) {
  HASHSTRUCT h;
  InitHash(&h);
  HashBuf(text.data(), text.size(), &h);
  EndHash(&h);
  std::vector<unsigned char> d(20);
  HashDigest(&h, d.data());
  return d;
}

// q as 20 little-endian bytes, so byte 0 is its least significant.
std::vector<unsigned char> q_bytes() { return std::vector<unsigned char>(qLAN, qLAN + 20); }

// r is taken by value, so the append works on a copy.
std::vector<unsigned char> join(std::vector<unsigned char> r, const std::vector<unsigned char>& s) {
  r.insert(r.end(), s.begin(), s.end());
  return r;
}

}  // namespace

TEST(CheckSignature, ReturnsTheCodeForEachKindOfSignature) {
  const std::string text = "url=http://updates.example/a\r\n";
  const std::vector<unsigned char> good = hex_bytes(sign_text(text));
  // The first 20 bytes are r and the last 20 are s.
  const std::vector<unsigned char> r(good.begin(), good.begin() + 20), s(good.begin() + 20, good.end());
  const std::vector<unsigned char> zero(20, 0), ones(20, 0xff);
  std::vector<unsigned char> q_plus_1 = q_bytes();
  ++q_plus_1[0];  // q is odd, so this does not carry
  std::vector<unsigned char> q_minus_1 = q_bytes();
  // q is odd, so its low byte is at least 1 and the decrement does not borrow.
  --q_minus_1[0];

  struct code_case {
    const char* name;
    std::vector<unsigned char> signature;
    int code;
  };
  // The rejection order decides the expected code. Forty zero bytes pass the range test because
  // zero is below q, then fail as zero. With r zero and s equal to q, r's zero check fires before
  // s is looked at. A value just below q passes every range check and then simply fails to match.
  const code_case cases[] = {
      {"valid", good, kSignValid},
      {"forty zero bytes", join(zero, zero), kSignZero},
      {"r equals q", join(q_bytes(), s), kSignOutOfRange},
      {"r above q", join(q_plus_1, s), kSignOutOfRange},
      {"r all ones", join(ones, s), kSignOutOfRange},
      {"r zero", join(zero, s), kSignZero},
      {"s equals q", join(r, q_bytes()), kSignOutOfRange},
      {"s zero", join(r, zero), kSignZero},
      {"r is checked before s", join(zero, q_bytes()), kSignZero},
      {"r just below q", join(q_minus_1, s), kSignMismatch},
      {"r and s swapped", join(s, r), kSignMismatch},
  };
  // One digest, computed once, serves every case; only the signature changes.
  const std::vector<unsigned char> digest = digest_of(text);
  for (const code_case& c : cases) {
    SCOPED_TRACE(c.name);
    // PublicKey here is the key linked into the test build, which the signer's test key matches.
    EXPECT_EQ(CheckSignature(PublicKey, c.signature.data(), digest.data()), c.code);
  }
}

TEST(CheckSignature, ChangedByteOfTheTextDoesNotMatch) {
  const std::string text = "msg=update tonight\r\nmsg=second line\r\n";
  const std::vector<unsigned char> sig = hex_bytes(sign_text(text));
  EXPECT_EQ(CheckBufferSign(text.data(), text.size(), PublicKey, sig.data()), kSignValid);
  // Flipping the lowest bit of the first, middle and last byte shows that every position of the
  // text is covered by the hash.
  for (size_t at : {size_t(0), text.size() / 2, text.size() - 1}) {
    std::string changed = text;
    changed[at] ^= 1;
    SCOPED_TRACE("byte " + std::to_string(at));
    EXPECT_EQ(CheckBufferSign(changed.data(), changed.size(), PublicKey, sig.data()), kSignMismatch);
  }
}

TEST(CheckSignature, DigestIsReadLittleEndianNotTheUsualWay) {
  const std::string text = "url=http://updates.example/b\r\n";
  const std::vector<unsigned char> ours = hex_bytes(sign_text(text));
  // With "--digest big-endian", the signer signs the usual byte order of the digest.
  // CheckSignature reads the digest as little-endian, so that signature must not match.
  const std::vector<unsigned char> usual = hex_bytes(sign_text(text, {"--digest", "big-endian"}));
  EXPECT_EQ(CheckBufferSign(text.data(), text.size(), PublicKey, ours.data()), kSignValid);
  EXPECT_EQ(CheckBufferSign(text.data(), text.size(), PublicKey, usual.data()), kSignMismatch);
}

TEST(CheckSignature, EmptyTextCanCarryAValidSignature) {
  const std::vector<unsigned char> sig = hex_bytes(sign_text(""));
  // A signature over zero bytes is valid for empty text and fails for a single byte, so length is
  // part of what is checked.
  EXPECT_EQ(CheckBufferSign("", 0, PublicKey, sig.data()), kSignValid);
  EXPECT_EQ(CheckBufferSign("x", 1, PublicKey, sig.data()), kSignMismatch);
}
