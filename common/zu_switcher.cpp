/*
 * The constructor throws before setting own when depends_on is set; the destructor always clears
 * own.
 */
#include "common/zu_switcher.h"

namespace zu {

switcher_t::switcher_t(active_t& own, active_t& depends_on) : own_(own), depends_on_(depends_on) {
  if (depends_on_.get()) throw switcher_except_t("dependency active! (allways catch this exception)");
  own_.set(true);
}

switcher_t::~switcher_t() { own_.set(false); }

}  // namespace zu
