// The installed program itself, built with the built-in key.
#include "listcheck/tests/test_util.h"
#include "ravlo_config.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

using listcheck_test::run;
using listcheck_test::run_result;
using listcheck_test::sign_text;
using listcheck_test::write_file;
using zu_test::temp_dir_t;

// ldd lists the shared libraries the program loads. The listing is lowercased so the names match
// whatever their case, and libc.so must be present so that an empty or failed listing cannot pass
// the absence checks.
TEST(ListcheckProgram, LinksNoCryptoLibraryAndNoneOfOurs) {
  run_result r = run({"/usr/bin/ldd", LISTCHECK_PROGRAM});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string listing = r.out;
  std::transform(listing.begin(), listing.end(), listing.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  ASSERT_NE(listing.find("libc.so"), std::string::npos) << listing;
  // Each name is matched as a substring anywhere in the listing, so "libcrypto" also catches
  // versioned names such as "libcrypto.so.3".
  for (const char* lib : {"libcrypto", "libssl", "libgcrypt", "libnettle", "libhogweed", "libgnutls", "libmbed",
                          "libsodium", "libtomcrypt", "libwolfssl", "libbotan", "libcrypto++", "libcryptopp", "libgmp",
                          "librvlog", "librvutil", "librvipc"}) {
    SCOPED_TRACE(lib);
    EXPECT_EQ(listing.find(lib), std::string::npos) << listing;
  }
}

TEST(ListcheckProgram, BuiltInKeyIsNotTheTestKey) {
  // A list signed with the test key passes the test build and must fail the
  // program, so the program carries a key of its own.
  temp_dir_t dir;
  const std::string file = dir.file("list.vxl");
  const std::string body = "url=http://a.example/\r\n";
  write_file(file, body + "sign=" + sign_text(body) + "\r\n");
  // The same file passes the test build first, so a failure below comes from the key and not from
  // a malformed list.
  EXPECT_EQ(run({LISTCHECK_TEST_PROGRAM, "vxl", file}).exit_code, 0);
  run_result r = run({LISTCHECK_PROGRAM, "vxl", file});
  // 70 is the wrong-signature status, and the message goes to standard output, not standard error.
  EXPECT_EQ(r.exit_code, 70);
  EXPECT_EQ(r.out, "Error: file " + file + " does not contain a valid Ravlo signature.\n");
}

TEST(ListcheckProgram, IsInstalledUnderThePrefix) {
  // RAVLO_PREFIX is a string literal joined to the path at compile time. X_OK asks whether the
  // test's user can execute the file.
  EXPECT_EQ(access(RAVLO_PREFIX "/bin/ravlo-listcheck", X_OK), 0) << RAVLO_PREFIX "/bin/ravlo-listcheck";
}
