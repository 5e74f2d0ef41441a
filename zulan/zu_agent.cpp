/*
 * Implements the agent client as a shared impl holding one persistent session per application, the
 * request time-out, the last status seen, the rights and the central-protection flag. Each public
 * request builds a kelpd client message and hands it to impl::execute_checked. That call checks
 * that the socket file exists, picks the session by application id, and throws when the exchange
 * is not completed. get_status alone swallows errors, through guarded, and reports changes through
 * status_changed_. update_rights withdraws every right before asking, so a throwing exchange
 * leaves none granted.
 */
#include "zulan/zu_agent.h"

#include "base/RvDeadline.h"
#include "base/RvTimeout.h"
#include "common/file_operations.h"
#include "common/guarded.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvClientSession.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/kelpd/RvConfig.h"
#include "ipc/kelpd/RvConfigStore.h"
#include "ipc/kelpd/RvGlobalstat.h"
#include "ipc/kelpd/RvIAm.h"
#include "ipc/kelpd/RvRights.h"
#include "ipc/kelpd/RvSubscribe.h"
#include "ipc/kelpd/RvVirstatEx.h"
#include "ipc/rv_pool_persistent/RvPersistentClientPoolManager.h"

#include <libintl.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <sstream>

namespace zu {

class zu_agent_t::impl {
public:
  // A time-out below 1 takes default_request_timeout, so 0 or -3 become 5 seconds. last_status_
  // starts at (-1, 1), the value an unreachable agent yields, so a first failed query fires no
  // change.
  impl(const std::string& address, int request_timeout_seconds)
      : address_(address),
        scanner_(ravlo::ipc::CreatePersistentClientSession()),
        marlix_(ravlo::ipc::CreatePersistentClientSession()),
        timeout_(request_timeout_seconds >= 1 ? request_timeout_seconds : default_request_timeout,
                 ravlo::base::RvTimeout::SECONDS),
        last_status_(-1, 1) {
    try {
      const ravlo::ipc::ConnSettings one(1);
      // Thanks to the short-circuit, the file monitor's session is not opened when the scanner's
      // fails; the throw is caught just below, so the failure is only logged.
      if (!scanner_->Open(address_, one) || !marlix_->Open(address_, one))
        throw zu_error_t("", zu_utils::format(gettext("cannot open %s"), address_.c_str()), errno);
    } catch (const std::exception& e) {
      log_at(level_alert, std::string(gettext("Failed to establish connection with agent.")) + " - " + e.what());
    }
  }

  // Runs one request on the application's session under the request time-out.
  // False when the session reports the exchange as not completed.
  bool execute(ravlo::ipc::RvProtocol& message, const zu_agent::agent_app_id_t& app) const {
    // The file part follows the first colon, so "a:b" checks "b", and an address with no colon is
    // checked whole.
    const std::string::size_type colon = address_.find(':');
    const std::string file = colon == std::string::npos ? address_ : address_.substr(colon + 1);
    // The error names the whole address, not the stripped file.
    if (!file_operations::file_exists(file))
      throw zu_error_t("", zu_utils::format(gettext("file %s does not exist"), address_.c_str()));
    ravlo::ipc::RvClientSession* session = nullptr;
    // Any other id, including default_app_id if it matches neither, throws instead of reaching a
    // session.
    if (app == zu_agent::scanner_app_id())
      session = scanner_.get();
    else if (app == zu_agent::marlix_app_id())
      session = marlix_.get();
    else
      throw zu_error_t("", "unknown agent app id:" + std::to_string(app.number) + ":" + app.name);
    // Made now from a positive time-out, so the copy the session takes still
    // lies ahead and bounds the whole exchange.
    return session->Execute(&message, ravlo::base::RvDeadline(timeout_));
  }

  zu_agent_status_t get_status() {
    // This (-1, 1) is kept when execute throws, which guarded catches and logs at debug level, or
    // when it returns false.
    zu_agent_status_t result(-1, 1);
    guarded("agent status", level_debug, [&] {
      ravlo::kelpd::RvAgentStatusClient message;
      if (execute(message, zu_agent::default_app_id())) {
        result = zu_agent_status_t(static_cast<int>(message.GetAgentStatus()),
                                   static_cast<int>(message.GetAgentStatusCode()));
        log_at(level_debug,
               "agent: status:" + std::to_string(result.status()) + " code:" + std::to_string(result.code()));
      }
    });
    // A transition such as (-1, 1) to (0, 0) fires the signal once; the slots run inside guarded,
    // so a throwing slot does not escape get_status.
    if (result != last_status_) {
      last_status_ = result;
      guarded("get status: status changed", [this] { status_changed_(); });
    }
    last_status_ = result;
    return result;
  }

  void update_rights() {
    // Until the agent's answer is in, nothing is granted.
    rights_ = zu_rights::rights_t::none();
    const zu_agent::agent_app_id_t& app = zu_agent::default_app_id();
    ravlo::kelpd::RvRightsClient message(app.number, app.name, zu_rights::rights_t::get_request(), 0);
    // An exchange the session did not complete is a failure the caller learns of; the
    // rights stay withheld.
    execute_checked(message, app);
    // The std::map range constructor keeps only the first entry when a right number is repeated.
    std::map<unsigned, bool> answer(message.GetRights().begin(), message.GetRights().end());
    rights_ = zu_rights::rights_t(answer);
  }

  // For requests whose outcome the caller relies on: an exchange the session
  // reports as not completed is a failure, not a silent success.
  void execute_checked(ravlo::ipc::RvProtocol& message, const zu_agent::agent_app_id_t& app) const {
    if (!execute(message, app))
      throw zu_error_t("", zu_utils::format(gettext("the agent did not complete the request %s"), app.name.c_str()));
  }

  boost::signals2::signal<void()> status_changed_;
  std::string address_;
  bool hq_mode_ = false;
  std::unique_ptr<ravlo::ipc::RvClientSession> scanner_;
  std::unique_ptr<ravlo::ipc::RvClientSession> marlix_;
  ravlo::base::RvTimeout timeout_;
  zu_rights::rights_t rights_;
  zu_agent_status_t last_status_;
};

// impl_ is declared first, so it is built before the public signal reference is bound to its
// member.
zu_agent_t::zu_agent_t(const std::string& address, int request_timeout_seconds)
    : impl_(new impl(address, request_timeout_seconds)), status_changed_signal(impl_->status_changed_) {}

zu_agent_t::~zu_agent_t() = default;

// Though const here, this call still updates last_status_ and may fire the signal, because impl is
// reached through the shared pointer.
zu_agent_status_t zu_agent_t::get_status() const { return impl_->get_status(); }

void zu_agent_t::update_rights() { impl_->update_rights(); }

// The reference points into impl, so a later update_rights changes what holders of it see,
// including to none while a request is failing.
const zu_rights::rights_t& zu_agent_t::get_rights() const { return impl_->rights_; }

bool zu_agent_t::get_hq_mode() const { return impl_->hq_mode_; }

// Central-protection mode is never entered: the flag stays false.
void zu_agent_t::set_hq_mode(bool /*on*/) { impl_->hq_mode_ = false; }

void zu_agent_t::i_am(const zu_agent::agent_app_id_t& app, const std::string& user, const std::string& command_line) {
  ravlo::kelpd::RvIAmClient message(app.number, app.name, user, command_line, 0);
  // A request that is not completed throws, the same way in every method below.
  impl_->execute_checked(message, app);
}

void zu_agent_t::subscr(const zu_agent::agent_app_id_t& app, const std::string& path) {
  ravlo::kelpd::RvSubscribeClient message(app.number, app.name, path, 0);
  impl_->execute_checked(message, app);
}

void zu_agent_t::send_stat(const zu_agent::agent_app_id_t& app,
                           const std::vector<ravlo::kelpd::ObjectInfoEx>& records) {
  log_at(level_debug, "send stats: " + app.name + "[" + std::to_string(app.number) +
                          "]: " + std::to_string(records.size()) + " elements");
  ravlo::kelpd::RvVirstatExClient message(records);
  impl_->execute_checked(message, app);
}

void zu_agent_t::send_stat_info(const zu_agent::agent_app_id_t& app,
                                const std::vector<ravlo::kelpd::StatInfo>& records) const {
  // The per-record line is only built when debug logging is admitted.
  if (log_admits(level_debug)) {
    std::ostringstream line;
    line << "send stat: [type:count]:";
    for (const auto& r : records) line << "[" << r.id << ":" << r.count << "] ";
    log_at(level_debug, line.str());
  }
  ravlo::kelpd::RvGlobalstatClient message(records);
  impl_->execute_checked(message, app);
}

boost::shared_ptr<zu_agent_t::config_t> zu_agent_t::get_config(const zu_agent::agent_app_id_t& app) {
  ravlo::kelpd::RvConfigClient message(app.number, app.name, 0, false);
  impl_->execute_checked(message, app);
  const auto& params = message.GetParams();
  // The parameters are copied into a new map owned by the returned pointer; an empty answer gives
  // an empty map.
  return boost::shared_ptr<config_t>(new config_t(params.begin(), params.end()));
}

void zu_agent_t::set_config(const zu_agent::agent_app_id_t& app, const config_t& values) {
  ravlo::kelpd::RvConfigStoreClient message(app.number, app.name, 0, values);
  impl_->execute_checked(message, app);
}

}  // namespace zu
