#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace zu {

// A named list of paths. The panel only makes fixed lists (type 0); other
// types can only come from a state file and expand to their stored paths too.
class path_list_t {
public:
  enum list_type_t { fixed = 0 };

  path_list_t() = default;
  path_list_t(const std::string& name, list_type_t type) : name_(name), type_(type) {}
  template <class It>
  path_list_t(const std::string& name, list_type_t type, It first, It last) : name_(name), type_(type) {
    append(first, last);
  }

  template <class It>
  void append(It first, It last) {
    for (; first != last; ++first) paths_.push_back(std::string(*first));
  }

  const std::string& name() const { return name_; }
  std::vector<std::string> list() const { return paths_; }

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar& name_;
    ar& paths_;
    int type = static_cast<int>(type_);
    ar& type;
    type_ = static_cast<list_type_t>(type);
  }

private:
  std::string name_;
  std::vector<std::string> paths_;
  list_type_t type_ = fixed;
};

namespace path_lists {
// The root directory, named "Full scan"; made on first use.
const path_list_t& get_full();
}  // namespace path_lists

// A named set of path lists the scanner page offers in its mode list.
class scan_mode_t {
public:
  scan_mode_t() = default;
  scan_mode_t(bool is_const, bool is_editable, const std::string& name, const std::vector<path_list_t>& lists)
      : is_const_(is_const), is_editable_(is_editable), name_(name), lists_(lists) {}
  // Copies are plain values: the reference count stays with the original.
  scan_mode_t(const scan_mode_t& other)
      : is_const_(other.is_const_), is_editable_(other.is_editable_), name_(other.name_), lists_(other.lists_) {}
  scan_mode_t& operator=(const scan_mode_t& other) {
    is_const_ = other.is_const_;
    is_editable_ = other.is_editable_;
    name_ = other.name_;
    lists_ = other.lists_;
    return *this;
  }

  bool is_const() const { return is_const_; }
  bool is_editable() const { return is_editable_; }
  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  std::vector<path_list_t>& path_lists() { return lists_; }
  const std::vector<path_list_t>& path_lists_const() const { return lists_; }

  // Every path of every list, in list order.
  std::vector<std::string> all_paths() const;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar& is_const_;
    ar& is_editable_;
    ar& name_;
    ar& lists_;
  }

  friend void intrusive_ptr_add_ref(scan_mode_t* mode) { ++mode->refs_; }
  friend void intrusive_ptr_release(scan_mode_t* mode) {
    if (--mode->refs_ == 0) delete mode;
  }

private:
  bool is_const_ = false;
  bool is_editable_ = true;
  std::string name_;
  std::vector<path_list_t> lists_;
  std::uint64_t refs_ = 0;
};

typedef boost::intrusive_ptr<scan_mode_t> scan_mode_ptr;

namespace scan_modes {
// The built-in modes, made on first use and kept for the life of the process.
scan_mode_ptr full();
scan_mode_ptr custom();
}  // namespace scan_modes

// The user modes as the state file holds them: copies of every mode that is
// not built in, in list order.
class mode_store_t {
public:
  std::vector<scan_mode_t>& modes() { return modes_; }

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar& modes_;
  }

private:
  std::vector<scan_mode_t> modes_;
};

}  // namespace zu

BOOST_CLASS_VERSION(zu::path_list_t, 0)
BOOST_CLASS_TRACKING(zu::path_list_t, boost::serialization::track_never)
BOOST_CLASS_VERSION(zu::scan_mode_t, 0)
BOOST_CLASS_TRACKING(zu::scan_mode_t, boost::serialization::track_never)
BOOST_CLASS_VERSION(zu::mode_store_t, 0)
BOOST_CLASS_TRACKING(zu::mode_store_t, boost::serialization::track_never)
