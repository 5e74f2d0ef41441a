#include "common/core_links.h"

#include "common/rights.h"

namespace zu {
namespace {

class stand_in_t : public core_links_if {
public:
  bool agent_hq_mode() override { return false; }
  const zu_rights::rights_t& agent_rights() override { return rights_; }
  agent_values_t agent_config(const zu_agent::agent_app_id_t&) override { return agent_values_t(); }
  void send_agent_config(const zu_agent::agent_app_id_t&, const agent_values_t&) override {}
  void restart_file_monitor() override {}

private:
  zu_rights::rights_t rights_;
};

// A function-local static, so the pointer is null before any installation, whatever the static
// initialization order.
core_links_if*& installed() {
  static core_links_if* links = nullptr;
  return links;
}

}  // namespace

core_links_if& core_links() {
  static stand_in_t stand_in;
  core_links_if* const links = installed();
  return links != nullptr ? *links : stand_in;
}

void set_core_links(core_links_if* links) { installed() = links; }

}  // namespace zu
