#include "zulan/zu_main.h"

#include "common/guard_conf.h"
#include "common/zu_conf.h"

#include <libintl.h>

namespace zu {

zu_main_t::zu_main_t() = default;

zu_main_t::~zu_main_t() = default;

void zu_main_t::set_conf(std::unique_ptr<zu_conf_t> conf) { conf_ = std::move(conf); }

void zu_main_t::set_guard_conf(std::unique_ptr<guard_conf_t> conf) { guard_conf_ = std::move(conf); }

std::string project_name() { return gettext("Ravlo Zulan for Linux"); }

}  // namespace zu
