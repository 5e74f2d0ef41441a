#include "results/file_result.h"

#include "common/zu_bounded_iarchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using zu::file_result_t;

namespace {

file_result_t full_record() {
  file_result_t r;
  r.path = "/home/u/my file.zip";
  r.size = 4000000000u;  // beyond a signed 32-bit value
  r.event_src = file_result_t::event_src_guard;
  r.report = "/home/u/my file.zip - archive\n>/home/u/my file.zip/x infected with V\n\n";
  r.virus_type = "infected";
  r.infected = true;
  r.time = 1700000000;
  r.opaque_flag = true;
  r.action = "moved";
  r.error = 2;
  r.opaque_text = "two words";
  r.program = "ravlo-marlix";
  r.time2 = 1700000100;
  return r;
}

std::string write(const std::vector<file_result_t>& records) {
  std::ostringstream out;
  {
    boost::archive::text_oarchive archive(out);
    for (const file_result_t& r : records) archive << r;
  }
  return out.str();
}

// Reads records until the archive reports the end of its input, as the list files do.
std::vector<file_result_t> read_all(const std::string& text) {
  std::istringstream in(text);
  zu::bounded_text_iarchive_t archive(in);
  std::vector<file_result_t> records;
  for (;;) {
    file_result_t r;
    try {
      archive >> r;
    } catch (const boost::archive::archive_exception&) {
      break;
    }
    records.push_back(r);
  }
  return records;
}

}  // namespace

TEST(FileResult, DefaultAndFullRecordsSurviveTheArchive) {
  const std::vector<file_result_t> records = {file_result_t(), full_record()};
  for (const file_result_t& r : records) {
    SCOPED_TRACE(r.path);
    std::vector<file_result_t> const back = read_all(write({r}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0] == r);
  }
}

// Field order and encodings are shared with the file-monitor daemon: a fixed text.
TEST(FileResult, ArchiveTextIsStable) {
  file_result_t r;
  r.path = "/a b";
  r.size = 3;
  r.event_src = file_result_t::event_src_scanner;
  r.report = "/a b - Ok\n";
  r.time = 5;
  r.action = "cured";
  r.error = -1;
  r.program = "ravlo-zu";
  r.time2 = 6;
  std::string const text = write({r, r});
  std::string const body = text.substr(text.find("0 0 4 /a b"));
  // Strings are a length, a blank and the bytes (an empty one leaves two blanks); the
  // second record carries no class preamble.
  EXPECT_EQ(body,
            "0 0 4 /a b 3 1 10 /a b - Ok\n 0  0 5 0 5 cured -1 0  8 ravlo-zu 6 "
            "4 /a b 3 1 10 /a b - Ok\n 0  0 5 0 5 cured -1 0  8 ravlo-zu 6\n");
  EXPECT_EQ(read_all(text).size(), 2u);
}

// The "file_report" command carries a whole archive; one without its header is refused.
TEST(FileResult, ArchiveWithoutHeaderIsRefused) {
  std::ostringstream out;
  {
    boost::archive::text_oarchive archive(out, boost::archive::no_header);
    archive << full_record();
  }
  std::istringstream in(out.str());
  EXPECT_THROW(boost::archive::text_iarchive archive(in), boost::archive::archive_exception);
}

// A length that claims more than the text holds fails before anything is allocated.
TEST(FileResult, OverlongStringLengthIsRefused) {
  std::string text = write({full_record()});
  std::string::size_type const at = text.find("19 /home/u/my file.zip");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 2, "999999999999");
  EXPECT_TRUE(read_all(text).empty());
}
