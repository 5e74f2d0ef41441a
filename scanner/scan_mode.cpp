/*
 * Makes the built-in "Full scan" list and the two built-in modes once, on first use, and flattens
 * a mode's lists into one path vector.
 */
#include "scanner/scan_mode.h"

#include <libintl.h>

namespace zu {

namespace path_lists {

const path_list_t& get_full() {
  static const char* const root[] = {"/"};
  // Translated at the first call and then kept, so the name stays in the language active at that
  // moment.
  static const path_list_t full(gettext("Full scan"), path_list_t::fixed, root, root + 1);
  return full;
}

}  // namespace path_lists

std::vector<std::string> scan_mode_t::all_paths() const {
  std::vector<std::string> paths;
  // List order and duplicates are kept: lists {"/a","/b"} and {"/a"} give "/a", "/b", "/a".
  for (const path_list_t& list : lists_) {
    const std::vector<std::string> more = list.list();
    paths.insert(paths.end(), more.begin(), more.end());
  }
  return paths;
}

namespace scan_modes {

// Held for the life of the process: the extra reference is never released.
scan_mode_ptr full() {
  static scan_mode_t* const mode = [] {
    scan_mode_t* made =
        new scan_mode_t(true, false, gettext("Full scan"), std::vector<path_list_t>(1, path_lists::get_full()));
    intrusive_ptr_add_ref(made);
    return made;
  }();
  return scan_mode_ptr(mode);
}

scan_mode_ptr custom() {
  static scan_mode_t* const mode = [] {
    scan_mode_t* made = new scan_mode_t(true, true, gettext("Custom scan"), std::vector<path_list_t>());
    intrusive_ptr_add_ref(made);
    return made;
  }();
  return scan_mode_ptr(mode);
}

}  // namespace scan_modes

}  // namespace zu
