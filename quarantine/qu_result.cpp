#include "quarantine/qu_result.h"

#include "common/quarantine_model.h"
#include "results/file_result.h"

#include <cstdint>
#include <string>

namespace zu {

namespace {

// What the panel's scanner writes as the producer of its results; the entry keeps it
// as its process, which is how a restored entry knows it came from a scan.
const char* const panel_program = "ravlo-zu";

}  // namespace

void describe_entry(qu_file_t& record, const file_result_t& result, std::time_t now) {
  record.current_path = result.path;
  record.status.original_name = result.path;
  record.status.process = result.program;
  record.status.time = static_cast<std::int32_t>(now);
  record.status.report = result.report;
  record.status.type = result.virus_type.empty() ? std::string("infected") : result.virus_type;
}

file_result_t entry_result(const qu_file_t& record) {
  file_result_t result;
  result.path = record.status.original_name;
  result.event_src =
      record.status.process == panel_program ? file_result_t::event_src_scanner : file_result_t::event_src_guard;
  result.time = record.status.time;
  result.report = record.status.report;
  result.virus_type = record.status.type;
  result.size = static_cast<std::uint32_t>(record.size());
  result.infected = true;
  return result;
}

file_result_t restored_result(const qu_file_t& record, std::time_t now) {
  file_result_t result = entry_result(record);
  result.action = "restored";
  result.time2 = now;
  return result;
}

}  // namespace zu
