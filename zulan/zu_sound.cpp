/*
 * Plays notification sounds. play(kind) gates on the sound switch and hour window in the main
 * object's settings, finds the kind's file in the table and hands it to play_now. play_now allows
 * at most one start per clock second, then runs the user's command on a detached thread or plays
 * the file through a GStreamer player made at first need. zu_sound_t is a process-wide singleton:
 * until init creates its impl, play calls do nothing and the table is empty.
 */
#include "zulan/zu_sound.h"

#include "common/zu_conf.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_output.h"
#include "common/zu_utils.h"
#include "zulan/gst_sound.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"

#include <boost/thread/thread.hpp>
#include <libintl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zu {

namespace {

// Runs on a detached thread of its own, with its own copy of the line.
void play_by_command(const std::string& line) {
  if (std::system(line.c_str()) != 0)
    log_at(level_verbose, std::string("cannot use sound command - ") + std::strerror(errno));
}

}  // namespace

// Example: since 22 and to 6 give length 8. Hour 23 gives offset 1, so it is allowed; hour 6 gives
// offset 8, so it is refused. Equal hours give length 24, so every hour is allowed.
bool sound_hour_allowed(int since, int to, int hour) {
  int length = to - since;
  if (length <= 0) length += 24;
  int offset = hour - since;
  if (offset < 0) offset += 24;
  return offset >= 0 && offset < length;
}

std::string sound_command_line(const std::string& command, const std::string& file) {
  // The parentheses make the redirection cover the whole command, whatever the user wrote, not
  // just its last part.
  return "(" + command + " " + shell_quote(file) + ") >/dev/null 2>&1";
}

class zu_sound_t::impl {
public:
  impl(int argc, char** argv, const table_source_t& table, std::unique_ptr<const sound_environment_if> environment)
      : argc_(argc), argv_(argv), table_(table), environment_(std::move(environment)) {}

  const notify::notify_map_t& get_notify_map() const {
    // A static, so the returned reference stays valid when no table source was given.
    static const notify::notify_map_t empty;
    return table_ ? table_() : empty;
  }

  void play(notify::notify_id kind) {
    if (!sound_allowed()) return;
    const notify::notify_map_t& table = get_notify_map();
    auto const entry = table.find(kind);
    if (entry == table.end()) return;
    notify_data_wrap const data(entry->second);
    if (!data.has_sound) return;
    play_now(data.file());
  }

  void play_now(const std::string& file) {
    std::time_t const now = environment_->now();
    // A second request within the same second, or after the clock went back, is dropped.
    if (last_start_ >= now) return;
    try {
      zu_conf_t const* conf = zu_main()->conf();
      // Without settings, the GStreamer branch is taken.
      if (conf != nullptr && conf->sound_use_command) {
        if (!conf->sound_command.empty()) {
          boost::thread player(&play_by_command, sound_command_line(conf->sound_command, file));
          player.detach();
        }
      } else {
        // A failed start leaves gst_ empty, so the next request tries again.
        if (!gst_ && !start_gstreamer()) return;
        gst_->play_file(file.c_str());
      }
    } catch (std::exception const& e) {
      log_at(level_alert, e.what());
      return;
    }
    // Also reached when the command route is chosen but the command is empty, so that case still
    // counts against the one-per-second rule.
    last_start_ = now;
  }

private:
  bool sound_allowed() const {
    zu_conf_t const* conf = zu_main()->conf();
    if (conf == nullptr || !conf->play_sound) return false;
    // With the hour window off, any hour is allowed.
    if (!conf->play_sound_interval) return true;
    if (sound_hour_allowed(conf->play_sound_since, conf->play_sound_to, environment_->local_hour())) return true;
    log_at(level_verbose, "sound is not allowed by time");
    return false;
  }

  // Makes the GStreamer player; false when it could not be made (logged here). A
  // machine without an audio output fails the same way at every sound, so each cause
  // is logged at alert once, until a start succeeds; each request tries again.
  bool start_gstreamer() {
    std::string const pattern = environment_->library_pattern();
    std::vector<std::string> const found = zu_utils::glob(pattern, 0);
    // Caught by play_now's handler and logged there as an alert, if zu_error_t is a
    // std::exception.
    if (found.empty()) throw zu_error_t("", pattern + gettext(" is not found"));
    try {
      gst_.reset(new gst_sound_t(&argc_, &argv_, found.front().c_str()));
    } catch (std::exception const& e) {
      std::string const cause = e.what();
      // A cause equal to the last one is logged only at verbose, so a repeated failure logs one
      // alert.
      log_at(cause != failed_start_ ? level_alert : level_verbose, cause);
      failed_start_ = cause;
      return false;
    }
    failed_start_.clear();
    return true;
  }

  int argc_;
  char** argv_;
  boost::shared_ptr<gst_sound_t> gst_;
  table_source_t table_;
  std::unique_ptr<const sound_environment_if> environment_;
  std::time_t last_start_ = 0;
  // What the last failed start of the GStreamer player said; empty after a good one.
  std::string failed_start_;
};

zu_sound_t::zu_sound_t() = default;

zu_sound_t* zu_sound_t::instance() {
  static zu_sound_t sound;
  return &sound;
}

std::string gst_library_pattern() { return ZU_GSTREAMER_PATTERN; }

std::string system_sound_environment_t::library_pattern() const { return gst_library_pattern(); }

std::time_t system_sound_environment_t::now() const { return std::time(nullptr); }

int system_sound_environment_t::local_hour() const {
  std::time_t const now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return local.tm_hour;
}

void zu_sound_t::init(int argc, char** argv, const table_source_t& table,
                      std::unique_ptr<const sound_environment_if> environment) {
  if (!environment) environment.reset(new system_sound_environment_t);
  // A second init replaces the impl, and with it any GStreamer player and throttle state.
  impl_.reset(new impl(argc, argv, table, std::move(environment)));
}

const notify::notify_map_t& zu_sound_t::get_notify_map() const {
  static const notify::notify_map_t empty;
  return impl_ ? impl_->get_notify_map() : empty;
}

void zu_sound_t::play_file(const std::string& file) {
  if (impl_) impl_->play_now(file);
}

void zu_sound_t::play(notify::notify_id kind) {
  if (impl_) impl_->play(kind);
}

}  // namespace zu
