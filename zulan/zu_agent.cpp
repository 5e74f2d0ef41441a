#include "zulan/zu_agent.h"

#include "common/zu_error.h"

#include <libintl.h>

#include <sys/stat.h>

namespace zu {

class zu_agent_t::impl {
 public:
  explicit impl(const std::string& address) : address(address) {}

  // The socket file must exist and the id must be one of the panel's two.
  void check(const zu_agent::agent_app_id_t& app) const {
    const std::string::size_type colon = address.find(':');
    const std::string file = colon == std::string::npos ? address : address.substr(colon + 1);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
      char text[4096];
      std::snprintf(text, sizeof text, gettext("file %s does not exist"), address.c_str());
      throw zu_error_t("", text);
    }
    if (app != zu_agent::scanner_app_id() && app != zu_agent::marlix_app_id())
      throw zu_error_t("", "unknown agent app id:" + std::to_string(app.number) + ":" + app.name);
  }

  // TODO: the configuration exchange comes with the agent's daemon-protocol
  // sessions; until then a request that passes the checks is refused here.
  [[noreturn]] void refuse() const {
    throw zu_error_t("", std::string(gettext("cannot open")) + " " + address);
  }

  std::string address;
  bool hq_mode = false;
  zu_rights::rights_t rights;
};

zu_agent_t::zu_agent_t(const std::string& address) : impl_(new impl(address)) {}

zu_agent_t::~zu_agent_t() = default;

bool zu_agent_t::get_hq_mode() const { return impl_->hq_mode; }

void zu_agent_t::set_hq_mode(bool /*on*/) { impl_->hq_mode = false; }

const zu_rights::rights_t& zu_agent_t::get_rights() const { return impl_->rights; }

boost::shared_ptr<zu_agent_t::config_t> zu_agent_t::get_config(const zu_agent::agent_app_id_t& app) {
  impl_->check(app);
  impl_->refuse();
}

void zu_agent_t::set_config(const zu_agent::agent_app_id_t& app, const config_t& /*values*/) {
  impl_->check(app);
  impl_->refuse();
}

}  // namespace zu
