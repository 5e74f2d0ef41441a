#pragma once

#include "common/notify_id.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <ctime>
#include <memory>
#include <string>

namespace zu {

// A read-only view of one entry of the sound table.
class notify_data_wrap {
public:
  explicit notify_data_wrap(const boost::tuple<std::string, bool>& entry)
      : has_sound(!entry.get<0>().empty()), show_notify_(entry.get<1>()), file_(entry.get<0>()) {}

  bool show_notify() const { return show_notify_; }
  std::string file() const { return file_; }

  const bool has_sound;

private:
  bool show_notify_;
  std::string file_;
};

// Whether a sound may start at `hour` (0 to 23) within the window from hour `since`
// inclusive to hour `to` exclusive, across midnight when `to` is smaller; equal hours
// mean the whole day.
bool sound_hour_allowed(int since, int to, int hour);

// The shell command line that plays `file` through the user's sound command: the
// command as written and the file as one literal word, in a subshell whose output is
// discarded.
std::string sound_command_line(const std::string& command, const std::string& file);

// The GStreamer library of this system, as a glob(3) pattern.
std::string gst_library_pattern();

// What the player asks of the system: where GStreamer is searched, the clock and the hour.
class sound_environment_if {
public:
  virtual ~sound_environment_if() = default;
  // A glob(3) pattern.
  virtual std::string library_pattern() const = 0;
  virtual std::time_t now() const = 0;
  // The local time's hour, 0 to 23.
  virtual int local_hour() const = 0;
};

// This system's: gst_library_pattern(), time(nullptr) and localtime's hour.
class system_sound_environment_t : public sound_environment_if {
public:
  std::string library_pattern() const override;
  std::time_t now() const override;
  int local_hour() const override;
};

// The notification-sound player, one per process. Sounds go either through the
// user's sound command, each on a detached thread of its own, or through GStreamer,
// loaded at the first play that needs it; a missing or broken GStreamer only costs a
// log line per play. At most one sound starts per second of the clock. The panel
// settings (PlaySound, the hour window, SoundUseCommand, SoundCommand) are read from
// the main object at every play. GTK thread only.
class zu_sound_t {
public:
  // The sound table's owner (the settings window's sounds page) hands it out afresh
  // at each call.
  typedef boost::function<const notify::notify_map_t&()> table_source_t;

  static zu_sound_t* instance();

  zu_sound_t(const zu_sound_t&) = delete;
  zu_sound_t& operator=(const zu_sound_t&) = delete;

  // Starts afresh over the program's arguments (handed to GStreamer) and the table;
  // a player loaded before is dropped. Without an environment the system's is used.
  void init(int argc, char** argv, const table_source_t& table,
            std::unique_ptr<const sound_environment_if> environment = nullptr);
  // An empty table before init.
  const notify::notify_map_t& get_notify_map() const;
  // The settings page's Play button: only the one-per-second rule applies.
  void play_file(const std::string& file);
  // The sound of this kind, when sounds are on, the hour allows and the kind has one.
  void play(notify::notify_id kind);

  class impl;

private:
  zu_sound_t();

  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
