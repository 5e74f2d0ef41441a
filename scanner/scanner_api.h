#pragma once

#include "zulan/zu_api.h"
#include "zulan/zu_parts.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace zu {

class scanner_pages_if;
class zu_conf_t;

// The panel's front-end to on-demand scanning: owns the console scanner child with its
// output parser and progress counter, builds the child's settings from the panel
// settings, runs scans and routes every result to the pages it is given. The child
// starts at the first operation that needs it and is kept across scans. GTK thread
// only. Operations catch std::exception, log it at alert and return their neutral
// value. The panel core reaches it as its scanner_if.
class scanner_api_t : public api_t, public scanner_if {
public:
  // Follows the settings' stored_signal; `conf` must outlive this object.
  scanner_api_t(zu_conf_t& conf, boost::shared_ptr<scanner_pages_if> pages);
  ~scanner_api_t() override;
  scanner_api_t(const scanner_api_t&) = delete;
  scanner_api_t& operator=(const scanner_api_t&) = delete;

  // Starts a scan of the paths when the user holds the right to scan; `root` is unused.
  void scan(const std::vector<std::string>& paths, bool automatic, bool root) override;
  // Adds paths to the running scan as a batch of their own, or starts a manual scan.
  void add_to_current_scan(const std::vector<std::string>& paths) override;
  // Applies changed settings to the child, but never during a scan.
  void update_settings() override;
  void pause();
  void cont();
  void terminate() override;
  // Stops the scan by replacing the child.
  void restart();

  int get_status() override;
  std::string get_status_str() override;
  bool scan_active() override;
  // The text of the child's last abnormal exit, or what else kept the last scan from
  // looking at everything (folders it could not read).
  std::string get_exit_status() const;
  // Seconds of scanning.
  int get_time() const;
  double get_progress();
  // The child's process id, -1 when there is none.
  int get_pid();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
