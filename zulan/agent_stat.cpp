/*
 * Maps report virus and action codes to the agent's infection types and treatment flags, and packs
 * the eight counters into seven ordered statistics records. It also builds and logs one object
 * record per threat. infection_type_of throws for codes outside 1 to 8, and make_record lets that
 * escape to its caller, while treatment_of gives 0 instead.
 */
#include "zulan/agent_stat.h"

#include "common/zu_log.h"
#include "common/zu_values.h"

#include <sstream>

namespace zu {

unknown_virus_exception::unknown_virus_exception(int virus_type)
    : std::logic_error("unknown virus type " + std::to_string(virus_type)) {}

unsigned infection_type_of(int virus_type) {
  switch (virus_type) {
    case 1:  // infected
      return 1;
    case 2:  // modification
      return 2;
    case 3:  // suspicious
      // From report type 3 on, each code maps to one above it, for example 4 gives 5, so the value
      // 3 is never returned.
      return 4;
    case 4:  // adware
      return 5;
    case 5:  // dialer
      return 6;
    case 6:  // joke
      return 7;
    case 7:  // riskware
      return 8;
    case 8:  // hacktool
      return 9;
    default: throw unknown_virus_exception(virus_type);
  }
}

unsigned treatment_of(int action_type) {
  switch (action_type) {
    // Each action maps to a single bit, never a combination. Action 0, 5 or any other unlisted
    // code gives 0.
    case 1:  // cured
      return 0x8;
    case 2:  // deleted
      return 0x200;
    case 3:  // moved
      return 0x400;
    case 6:  // renamed
      return 0x800;
    case 4:  // ignored
      return 0x4000000;
    default: return 0;
  }
}

namespace detail {

std::vector<ravlo::kelpd::StatInfo> to_stat_info_list(const std::size_t (&counters)[8]) {
  const auto record = [&](std::size_t index, unsigned id) {
    // Counters above 32 bits keep only their low 32 bits in the record.
    return ravlo::kelpd::StatInfo(id, static_cast<std::uint32_t>(counters[index]));
  };
  std::vector<ravlo::kelpd::StatInfo> records;
  // Index 4 is skipped and index 5 comes last, so the counter indexes go 0, 1, 2, 3, 6, 7, 5, each
  // paired with its agent id.
  records.push_back(record(0, 4));   // cured
  records.push_back(record(1, 9));   // errors, or skipped for the file monitor
  records.push_back(record(2, 0));   // checked
  records.push_back(record(3, 1));   // infected
  records.push_back(record(6, 5));   // moved
  records.push_back(record(7, 21));  // deleted
  // The agent has no statistic for malicious objects.
  log_at(level_alert, "skip malicious statistics!");
  records.push_back(record(5, 3));  // suspicious
  return records;
}

ravlo::kelpd::ObjectInfoEx make_record(const std::string& path, const std::string& threat, int virus_type,
                                       int action_type) {
  // infection_type_of runs while the record is built, so an unknown virus type throws before
  // anything is logged. The record takes object type 0 and the current user.
  const ravlo::kelpd::ObjectInfoEx record(path, 0, values::user(), threat, infection_type_of(virus_type),
                                          treatment_of(action_type));
  // The debug line is only built when that level is admitted.
  if (log_admits(level_debug)) {
    std::ostringstream line;
    line << "statistics: objectname:" << record.objectname << ", object_type:" << record.object_type
         << ", infection_name:" << record.infection_name << ", infection_type:" << record.infection_type
         << ", treatment:" << record.treatment;
    log_at(level_debug, line.str());
  }
  return record;
}

}  // namespace detail
}  // namespace zu
