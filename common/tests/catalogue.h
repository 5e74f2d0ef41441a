#pragma once

#include <libintl.h>
#include <locale.h>
#include <stdlib.h>

namespace zu_test {

// Selects the tests' pseudo-language "xx" for the text domain "ravlo-zu" while it lives,
// then goes back to the untranslated C locale.
class catalogue_t {
public:
  catalogue_t() {
    setlocale(LC_ALL, "C.UTF-8");
    setenv("LANGUAGE", "xx", 1);
    bindtextdomain("ravlo-zu", ZU_TEST_LOCALE_DIR);
    bind_textdomain_codeset("ravlo-zu", "UTF-8");
    textdomain("ravlo-zu");
  }
  ~catalogue_t() {
    unsetenv("LANGUAGE");
    setlocale(LC_ALL, "C");
    textdomain("messages");
  }
  catalogue_t(const catalogue_t&) = delete;
  catalogue_t& operator=(const catalogue_t&) = delete;
};

}  // namespace zu_test
