// The panel program. The composition, which builds the pages on the core, registers
// with the main object here, before start-up runs; the main object keeps it.
#include "common/zu_log.h"
#include "panel/panel_parts.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"

#include <exception>

int main(int argc, char** argv) {
  try {
    zu::install_panel_parts(*zu::zu_main());
    zu::zu_main()->init(argc, argv);
    zu::zu_main()->wait();
  } catch (const std::exception& e) {
    zu::log_at(zu::level_error, e.what());
    return 1;
  }
  return 0;
}
