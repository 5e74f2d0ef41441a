#pragma once

#include "zulan/zu_parts.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace zu {

class file_result_t;
class results_t;

// The Results page as the panel core sees it: the count of rows waiting for a
// decision, and the file monitor's reports. GTK thread only.
class results_part_t : public results_if {
public:
  explicit results_part_t(boost::shared_ptr<results_t> page);

  int number_of_notifies() override;
  // Adds the report as a new, selected entry; an archive that cannot be read throws
  // and adds nothing.
  void add_report(const std::string& archive) override;
  // Adds the result as a new, selected entry.
  void add_result(const file_result_t& result) override;
  void save_now() override;

private:
  boost::shared_ptr<results_t> page_;
};

// One file result from a complete text archive (header, class preamble, record) as the
// file monitor sends it. Lengths beyond the text are refused before anything is
// allocated; a missing header or a damaged record throws.
file_result_t read_file_report(const std::string& archive);

}  // namespace zu
