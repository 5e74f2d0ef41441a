#include "results/results_part.h"

#include "common/zu_bounded_iarchive.h"
#include "results/file_result.h"
#include "results/results.h"

#include <sstream>

namespace zu {

results_part_t::results_part_t(boost::shared_ptr<results_t> page) : page_(std::move(page)) {}

int results_part_t::number_of_notifies() { return page_->number_of_notifies(); }

void results_part_t::add_report(const std::string& archive) { add_result(read_file_report(archive)); }

void results_part_t::add_result(const file_result_t& result) { page_->add_new(result, true); }

void results_part_t::save_now() { page_->save_now(); }

file_result_t read_file_report(const std::string& archive) {
  std::istringstream in(archive);
  bounded_text_iarchive_t reader(in, 0);
  file_result_t result;
  reader >> result;
  return result;
}

}  // namespace zu
