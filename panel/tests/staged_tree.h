#pragma once

#include "common/zu_conf.h"
#include "ravlo_config.h"
#include "test_support/temp_dir.h"
#include "zulan/component.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace zu_test {

// `cmake --install` of this build into a fresh folder, once per process: its output
// lines and the folder that plays the installed prefix. Test programs define
// CMAKE_PROGRAM.
struct stage_t {
  temp_dir_t root;
  std::vector<std::string> lines;
  int status = -1;
  std::string datadir() const { return root.path() + RAVLO_DATADIR; }
};

namespace detail {
inline stage_t*& staged_instance() {
  static stage_t* instance = nullptr;
  return instance;
}
inline pid_t& stage_owner() {
  static pid_t owner = 0;
  return owner;
}
// The staged tree is large, and every test runs in a process of its own: it goes when
// the process that made it ends, never with a forked child that leaves through exit().
inline void remove_stage() {
  if (getpid() == stage_owner()) delete staged_instance();
}
}  // namespace detail

inline const stage_t& stage() {
  static stage_t* const staged = [] {
    auto* s = new stage_t;
    detail::staged_instance() = s;
    detail::stage_owner() = getpid();
    std::atexit(detail::remove_stage);
    // DESTDIR keeps every destination, the absolute ones included, inside the folder.
    const std::string command =
        "DESTDIR='" + s->root.path() + "' '" CMAKE_PROGRAM "' --install '" RAVLO_BINARY_DIR "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return s;
    char line[4096];
    while (std::fgets(line, sizeof line, out) != nullptr) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      s->lines.push_back(text);
    }
    s->status = pclose(out);
    return s;
  }();
  return *staged;
}

// The panel's settings from the staged defaults, as a first start in `home` reads them.
inline std::unique_ptr<zu::zu_conf_t> staged_conf(const std::string& home) {
  std::unique_ptr<zu::zu_conf_t> conf(new zu::zu_conf_t(stage().datadir() + "/ravlo-zu.conf"));
  conf->init_config(home + "/.ravlo/ravlo-zu.conf");
  conf->to_tray_on_close = false;
  return conf;
}

// The panel's components on the staged forms, in the order start-up adds them.
inline std::vector<zu::component_resources_t> staged_components() {
  const std::string dir = stage().datadir();
  return {{(dir + "/journal_window.glade").c_str(), "window1", "Journal", false},
          {(dir + "/quarantine_window.glade").c_str(), "window1", "Quarantine", true},
          {(dir + "/scanner_window2.glade").c_str(), "window1", "Scanner Panel", true},
          {(dir + "/results_window.glade").c_str(), "window1", "Results", true},
          {(dir + "/settings_window2.glade").c_str(), "window1", "Settings", false}};
}

}  // namespace zu_test
