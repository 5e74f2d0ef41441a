#pragma once

#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include <cstdint>
#include <string>

namespace zu {

// The outcome of checking one object: made by the panel's scanner front-end, sent by the
// file-monitor daemon, changed by the file actions and kept by the result pages. Its
// text-archive form is shared with the daemon and the state files: the field order below
// is the archive order and must not change.
class file_result_t {
public:
  // A fixed underlying type: a stored or received record may hold any number here, and
  // every int must stay a valid value (an unknown one reads as no known source).
  enum event_src_t : int {
    event_src_none = 0,     // an unset record
    event_src_scanner = 1,  // the panel's console scanner
    event_src_guard = 2,    // the file-monitor daemon
  };

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar& path;
    ar& size;
    ar& event_src;
    ar& report;
    ar& virus_type;
    ar& infected;
    ar& time;
    ar& opaque_flag;
    ar& action;
    ar& error;
    ar& opaque_text;
    ar& program;
    ar& time2;
  }

  std::string path;        // the checked object (for an archive member, the archive file)
  std::uint32_t size = 0;  // bytes
  event_src_t event_src = event_src_none;
  std::string report;      // the scanner's whole report record, newlines included
  std::string virus_type;  // "infected", "modifications", ... when a threat was found
  bool infected = false;
  long time = 0;             // when the record was made
  bool opaque_flag = false;  // carried unchanged; no meaning in the panel
  std::string action;        // the action word: what happened to the object
  int error = 0;             // errno reported with the record
  std::string opaque_text;   // carried unchanged; no meaning in the panel
  std::string program;       // the producer; the panel's scanner writes "ravlo-zu"
  long time2 = 0;            // the latest action on the object, when recorded
};

bool operator==(const file_result_t& a, const file_result_t& b);
inline bool operator!=(const file_result_t& a, const file_result_t& b) { return !(a == b); }

}  // namespace zu

BOOST_CLASS_VERSION(zu::file_result_t, 0)
BOOST_CLASS_TRACKING(zu::file_result_t, boost::serialization::track_never)
