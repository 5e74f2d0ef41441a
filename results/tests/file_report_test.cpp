/*
 * Checks that read_file_report gives back exactly a record written by a boost text archive, and
 * that it throws on archives with no header, on empty text, on a record cut short and on an
 * impossible string length.
 */
#include "results/file_report.h"

#include "results/file_result.h"

#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string archive_of(const zu::file_result_t& result) {
  std::ostringstream out;
  {
    boost::archive::text_oarchive writer(out);
    writer << result;
  }
  return out.str();
}

TEST(ReadFileReport, ReadsWhatTheMonitorWrites) {
  zu::file_result_t sent;
  sent.path = "/home/u/with space";
  sent.report = "/home/u/with space infected with V\n\n";
  sent.event_src = zu::file_result_t::event_src_guard;
  sent.infected = true;
  EXPECT_EQ(zu::read_file_report(archive_of(sent)), sent);
}

TEST(ReadFileReport, RefusesBrokenArchives) {
  zu::file_result_t sent;
  sent.path = "/f";
  std::string const whole = archive_of(sent);
  // Starts at the first record, dropping the archive preamble in front of it.
  std::string const without_header = whole.substr(whole.find("0 0 2 /f"));
  struct row_t {
    const char* name;
    std::string text;
  } const rows[] = {
      {"NoHeader", without_header},
      {"Empty", ""},
      {"CutInRecord", whole.substr(0, whole.size() / 2)},
      // A path length of gigabytes in a few digits: refused before allocation.
      {"HugeLength", whole.substr(0, whole.find("2 /f")) + "4000000000 /f"},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_ANY_THROW(zu::read_file_report(row.text));
  }
}

}  // namespace
