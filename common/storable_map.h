#pragma once

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace zu {

// A map of strings kept in a state file (a boost text archive). A missing or
// damaged file gives the defaults; the next store() writes a good file.
class storable_map_t {
public:
  typedef std::map<std::string, std::string> data_t;

  storable_map_t(const std::string& path, const data_t& defaults);
  ~storable_map_t();

  data_t& data();
  void store();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

// The panel's stored conditions: ".condition" in the user directory, with HQMode "0"
// and ConfirmQuit "1" by default. Built on first use and kept until the process ends.
storable_map_t& conditions();

}  // namespace zu
