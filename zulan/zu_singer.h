#pragma once

#include "zulan/singer.h"

namespace zu {

class zu_main_t;

// The handler of the object "zu_main": the file monitor's notifications, log lines,
// file results and status changes, and a second start's "show" and "scan". Whatever
// needs a window is handed to the GTK thread; the reply goes back at once.
class zu_singer_t : public singer_t {
public:
  zu_singer_t(zu_main_t& application, const boost::shared_ptr<ravlo::ipc::RvIPC>& connection);

  // One request: parse, check the object, run the command, reply. Any failure but
  // the end of the session is answered "error" and passed on, which ends the
  // connection.
  void exec() override;

private:
  // The commands reply through this one: a failure past it is the peer's, not a refusal.
  void success(const std::string& text);

  void change_status();
  void hello_world();
  void message();
  void notify();
  void notify_noncurable();
  void guard_status_changed();
  void file_report();
  void show();
  void scan();
  void release();

  zu_main_t& application_;
  bool replying_ = false;
};

}  // namespace zu

namespace dazuko {

template <>
std::unique_ptr<virtual_singer_t> virtual_singer_t::get_singer<zu::zu_main_t>(
    zu::zu_main_t& application, const boost::shared_ptr<ravlo::ipc::RvIPC>& connection);

}  // namespace dazuko
