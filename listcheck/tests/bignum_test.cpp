// The checker's big-number operations against the generator tool's arithmetic
// on random values (vectors made at build time by make_vectors.py).
#include "listcheck/vxconst.h"
#include "listcheck/vxsign.h"

#include "listcheck/tests/test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using listcheck_test::hex_bytes;
using listcheck_test::int_le;
using listcheck_test::to_hex;

namespace {

// One line of the vectors file: its 1-based line number, used in failure traces, and the words
// after the operation name.
struct vector_line {
  int number;
  std::vector<std::string> fields;
};

const std::map<std::string, std::vector<vector_line>>& vectors() {
  // Parsed once on first use and shared by all tests. Every line is counted, blank ones too, and
  // an unreadable file gives an empty map, which VectorsArePresent then reports.
  static const std::map<std::string, std::vector<vector_line>> all = [] {
    std::map<std::string, std::vector<vector_line>> m;
    std::ifstream f(LISTCHECK_VECTORS);
    std::string line;
    int number = 0;
    while (std::getline(f, line)) {
      ++number;
      std::istringstream s(line);
      std::string op, field;
      s >> op;
      vector_line v{number, {}};
      while (s >> field) v.fields.push_back(field);
      m[op].push_back(v);
    }
    return m;
  }();
  return all;
}

const std::vector<vector_line>& lines(const std::string& op) {
  static const std::vector<vector_line> none;
  auto it = vectors().find(op);
  // An unknown operation yields a static empty list, so a test over it runs no cases instead of
  // failing.
  return it == vectors().end() ? none : it->second;
}

// Turns a hex value into n limbs by way of the 2n bytes int_le gives; for n = 4, eight bytes
// become four 16-bit limbs.
std::vector<uint16_t> limbs(const std::string& hex, int n) {
  std::vector<unsigned char> bytes = int_le(hex, size_t(2 * n));
  std::vector<uint16_t> out(static_cast<size_t>(n));
  packLAN(bytes.data(), out.data(), bytes.size());
  return out;
}

// The modulus as limbs, packed from the same byte constants the checker uses.
std::vector<uint16_t> modulus_p() {
  std::vector<uint16_t> p(kPLimbs);
  packLAN(pLAN, p.data(), sizeof pLAN);
  return p;
}

std::vector<uint16_t> modulus_q() {
  std::vector<uint16_t> q(kQLimbs);
  packLAN(qLAN, q.data(), sizeof qLAN);
  return q;
}

std::string trace(const vector_line& v) { return "vectors line " + std::to_string(v.number); }

}  // namespace

TEST(BigNumber, VectorsArePresent) {
  // Each operation needs at least 50 lines, so a missing or truncated vectors file fails here
  // rather than letting the other tests pass with no cases.
  for (const char* op : {"pack", "multp", "multq", "privp", "privq", "invert", "stel", "expmod", "sign"}) {
    SCOPED_TRACE(op);
    EXPECT_GE(lines(op).size(), 50u);
  }
}

TEST(BigNumber, PackMatchesTool) {
  for (const vector_line& v : lines("pack")) {
    SCOPED_TRACE(trace(v));
    std::vector<unsigned char> bytes = hex_bytes(v.fields[0]);
    // One limb per two bytes, rounded up, plus a sentinel limb: 3 bytes give 2 limbs to compare
    // and a third that must stay 0xEEEE.
    std::vector<uint16_t> got((bytes.size() + 1) / 2 + 1, 0xEEEE);
    packLAN(bytes.data(), got.data(), bytes.size());
    std::ostringstream s;
    // Limbs print in unpadded hex, separated by commas, to match the tool's field.
    for (size_t k = 0; k < (bytes.size() + 1) / 2; ++k) s << (k ? "," : "") << std::hex << got[k];
    EXPECT_EQ(s.str(), v.fields[1]);
    EXPECT_EQ(got.back(), 0xEEEE) << "wrote past the last limb";
  }
}

TEST(BigNumber, MontgomeryProductMatchesToolLimbForLimb) {
  struct modulus {
    const char* op;
    std::vector<uint16_t> m;
    uint16_t mprime;
    int n;
  };
  // Each modulus is tried with its own Montgomery constant and limb count.
  for (const modulus& mod :
       {modulus{"multp", modulus_p(), pMinvLAN, kPLimbs}, modulus{"multq", modulus_q(), qMinvLAN, kQLimbs}}) {
    for (const vector_line& v : lines(mod.op)) {
      SCOPED_TRACE(std::string(mod.op) + " " + trace(v));
      std::vector<uint16_t> a = limbs(v.fields[0], mod.n), b = limbs(v.fields[1], mod.n);
      std::vector<uint16_t> out(size_t(mod.n));
      multmodLAN(a.data(), b.data(), out.data(), mod.m.data(), mod.mprime, mod.n);
      EXPECT_EQ(out, limbs(v.fields[2], mod.n));
      // In place, as the squarings of the exponentiation use it.
      multmodLAN(a.data(), b.data(), a.data(), mod.m.data(), mod.mprime, mod.n);
      EXPECT_EQ(a, out);
    }
  }
}

TEST(BigNumber, ReductionStepsMatchTool) {
  const std::vector<uint16_t> p = modulus_p(), q = modulus_q();
  for (const vector_line& v : lines("privp")) {
    SCOPED_TRACE("privp " + trace(v));
    std::vector<uint16_t> x = limbs(v.fields[0], kPLimbs);
    privLAN(x.data(), p.data(), pMinvLAN, kPLimbs, kPLimbs, kPLimbs);
    EXPECT_EQ(x, limbs(v.fields[1], kPLimbs));
  }
  for (const vector_line& v : lines("privq")) {
    SCOPED_TRACE("privq " + trace(v));
    // The q reduction still works on a value of kPLimbs limbs; only the modulus length changes.
    std::vector<uint16_t> x = limbs(v.fields[0], kPLimbs);
    privLAN(x.data(), q.data(), qMinvLAN, kPLimbs, kQLimbs, kPLimbs);
    EXPECT_EQ(x, limbs(v.fields[1], kPLimbs));
  }
}

TEST(BigNumber, InverseModuloQMatchesTool) {
  for (const vector_line& v : lines("invert")) {
    SCOPED_TRACE(trace(v));
    // The input and the expected result are both compared as 20-byte values.
    std::vector<unsigned char> s = int_le(v.fields[0], 20), out(20);
    invertLAN(s.data(), out.data());
    EXPECT_EQ(to_hex(out.data(), 20), to_hex(int_le(v.fields[1], 20).data(), 20));
  }
}

TEST(BigNumber, SlidingWindowsMatchTool) {
  for (const vector_line& v : lines("stel")) {
    SCOPED_TRACE(trace(v));
    const int width = std::stoi(v.fields[0]);
    std::vector<unsigned char> chunk = int_le(v.fields[1], 5);
    std::vector<std::string> got;
    unsigned value = 0;
    // Scans the 40 bits of the 5-byte chunk from bit 39 downward, restarting just below each
    // previous end. It stops once an end of 0 has been recorded or a call returns a negative end,
    // and records each window as value:end.
    for (int end = stelLAN(chunk.data(), 39, width, &value); end >= 0;
         end = end > 0 ? stelLAN(chunk.data(), end - 1, width, &value) : -1) {
      std::ostringstream s;
      s << std::hex << value << ":" << end;
      got.push_back(s.str());
    }
    EXPECT_EQ(got, std::vector<std::string>(v.fields.begin() + 2, v.fields.end()));
  }
}

TEST(BigNumber, MultiExponentiationMatchesTool) {
  const std::vector<uint16_t> p = modulus_p();
  // Built once from the public key and reused for every expmod line.
  uint16_t keytable[8][kPLimbs];
  BuildKeyTable(PublicKey, keytable);
  for (const vector_line& v : lines("expmod")) {
    SCOPED_TRACE(trace(v));
    std::vector<unsigned char> u1 = int_le(v.fields[0], 20), u2 = int_le(v.fields[1], 20);
    std::vector<uint16_t> x(kPLimbs), one(kPLimbs, 0);
    expmodLAN(x.data(), u1.data(), keytable, u2.data());
    // The result may be p or more. A Montgomery product with 1 takes both sides
    // to values below p, equal exactly when they agree modulo p.
    std::vector<uint16_t> want = limbs(v.fields[2], kPLimbs);
    one[0] = 1;
    std::vector<uint16_t> a(kPLimbs), b(kPLimbs);
    multmodLAN(x.data(), one.data(), a.data(), p.data(), pMinvLAN, kPLimbs);
    multmodLAN(want.data(), one.data(), b.data(), p.data(), pMinvLAN, kPLimbs);
    EXPECT_EQ(a, b);
  }
}

TEST(BigNumber, SignaturesFromTheTestSignerCheckAsExpected) {
  for (const vector_line& v : lines("sign")) {
    SCOPED_TRACE(trace(v));
    std::vector<unsigned char> digest = hex_bytes(v.fields[0]), sig = hex_bytes(v.fields[1]);
    // The expected result is the number in the third field, so both accepted and refused
    // signatures are checked.
    EXPECT_EQ(CheckSignature(PublicKey, sig.data(), digest.data()), std::stoi(v.fields[2]));
  }
}
