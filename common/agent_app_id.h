#pragma once

#include <string>

namespace zu_agent {

// An application as the central-protection agent knows it.
struct agent_app_id_t {
  unsigned number;
  std::string name;

  bool operator==(const agent_app_id_t& other) const { return number == other.number && name == other.name; }
  bool operator!=(const agent_app_id_t& other) const { return !(*this == other); }
};

// The two ids live for the whole program; overlays keep references to them.
const agent_app_id_t& scanner_app_id();  // 7, "ravlo-scanner"
const agent_app_id_t& marlix_app_id();   // 61, "ravlo-marlix"
const agent_app_id_t& default_app_id();  // the scanner's

}  // namespace zu_agent
