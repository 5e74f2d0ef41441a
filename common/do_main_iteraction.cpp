/*
 * Gives the one event pump, built on the first instance call.
 */
#include "common/do_main_iteraction.h"

namespace zu {

do_main_iteraction_t& do_main_iteraction_t::instance() {
  static do_main_iteraction_t pump;
  return pump;
}

}  // namespace zu
