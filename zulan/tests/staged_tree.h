#pragma once

#include "common/tests/temp_dir.h"
#include "ravlo_config.h"

#include <cstdio>
#include <string>
#include <vector>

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

inline const stage_t& stage() {
  static stage_t* const staged = [] {
    auto* s = new stage_t;
    // DESTDIR keeps every destination, the absolute ones included, inside the folder.
    const std::string command = "DESTDIR='" + s->root.path() + "' '" CMAKE_PROGRAM "' --install '" RAVLO_BINARY_DIR
                                "' 2>&1";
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

}  // namespace zu_test
