/*
 * Checks HexStringToBuf, which reads pairs of hex digits into a buffer of kSignatureBytes (forty)
 * bytes, against a table of inputs. Each case is run on a zeroed buffer, so bytes left unwritten
 * show as "00" in the expected hex.
 */
#include "listcheck/checkvxl.h"

#include "listcheck/tests/test_util.h"

#include <gtest/gtest.h>

#include <string>

using listcheck_test::to_hex;

namespace {

// Eighty digits fill all forty bytes, so to_hex of the output reproduces the string itself.
const std::string k80 = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677";

struct hex_case {
  const char* name;
  std::string text;
  std::string bytes;  // hex of all 40 bytes after decoding
};

// The expected hex when nothing is decoded: the zeroed buffer unchanged.
const std::string kZero(80, '0');

const hex_case kCases[] = {
    {"end of file after the digits", k80, k80},
    {"carriage return and line feed make one more pair, ignored", k80 + "\r\n", k80},
    {"lone line feed makes the length odd: nothing decoded", k80 + "\n", kZero},
    {"empty", "", kZero},
    {"upper case digits", "ABCDEF", "abcdef" + std::string(74, '0')},
    {"white space before a digit is skipped", " f\t1", "0f01" + std::string(76, '0')},
    {"reading stops at a non-digit", "1zz2", "0100" + std::string(76, '0')},
    {"CR LF alone is a pair without digits", "\r\n", kZero},
    {"pairs beyond the fortieth are ignored", k80 + "ffff", k80},
};

}  // namespace

TEST(HexStringToBuf, DecodesPairsLikeTheSignatureLineNeeds) {
  for (const hex_case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Zeroed first, since the cases that decode nothing or only a few pairs expect the remaining
    // bytes to stay 0.
    unsigned char out[kSignatureBytes] = {0};
    HexStringToBuf(c.text.data(), c.text.size(), out);
    EXPECT_EQ(to_hex(out, sizeof out), c.bytes);
  }
}

TEST(HexStringToBuf, NeverWritesPastFortyBytes) {
  unsigned char out[kSignatureBytes + 1] = {0};
  // A guard byte just past the forty. With 200 'f' digits (100 pairs), the last real byte must
  // become 0xff and the guard must stay 0x5a.
  out[kSignatureBytes] = 0x5a;
  const std::string text(200, 'f');
  HexStringToBuf(text.data(), text.size(), out);
  EXPECT_EQ(out[kSignatureBytes - 1], 0xff);
  EXPECT_EQ(out[kSignatureBytes], 0x5a);
}
