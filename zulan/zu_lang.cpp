#include "zulan/zu_lang.h"

#include "common/zu_log.h"
#include "ravlo_config.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>

namespace zu {

const lang_t::entry_t lang_t::all[] = {
    {"", "Default"},
    {"en", "English"},
    {"ru_RU.UTF8", "Russian"},
    {nullptr, nullptr},
};

int lang_t::act_lang_ = 0;

int lang_t::act_lang() { return act_lang_; }

int lang_t::set_lang(const std::string& display_name) {
  int index = 0;
  while (all[index].display != nullptr && display_name != all[index].display) ++index;
  if (all[index].display == nullptr) {
    log_at(level_alert, gettext("language: invalid value"));
    index = 0;
  }
  act_lang_ = index;
  const std::string locale = all[index].locale;
  std::setlocale(LC_ALL, locale.c_str());
  if (locale.empty()) {
    // GTK reads the locale from the environment again, and children inherit LANG:
    // keep the environment's language but always with UTF-8, the panel's encoding.
    if (const char* lang = std::getenv("LANG")) {
      std::string value = lang;
      value = value.substr(0, value.find('.')) + ".UTF-8";
      ::setenv("LANG", value.c_str(), 1);
    }
  } else {
    ::setenv("LANG", locale.c_str(), 1);
  }
  ::bindtextdomain("ravlo-zu", RAVLO_LOCALEDIR);
  ::bind_textdomain_codeset("ravlo-zu", "UTF-8");
  ::textdomain("ravlo-zu");
  return index;
}

}  // namespace zu
