#pragma once

#include <boost/tuple/tuple.hpp>

#include <map>
#include <string>

namespace zu {
namespace notify {

// The kinds of journal events; each may have a sound and a pop-up of its own. The
// numbers are stored in the sounds setting, so they never change.
enum notify_id {
  important_message = 0,
  scanning_finished = 1,
  threats_detected = 2,
  check_failed = 3,
  update_required = 4,
  program_launched = 5,
  errors = 6,
  info = 7,
  number_of_the_sounds = 8  // not a kind: how many kinds there are
};

// Per kind: the sound file (empty: no sound) and whether the kind shows a pop-up.
typedef std::map<notify_id, boost::tuple<std::string, bool>> notify_map_t;

// The English description of a kind as the sounds table shows it; "" for no kind.
const char* description(notify_id kind);

// Whether the kind pops up with the information look (else the warning look).
bool is_information(notify_id kind);

}  // namespace notify
}  // namespace zu
