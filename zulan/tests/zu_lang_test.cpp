/*
 * Checks zu::lang_t::set_lang, which takes a language display name, returns its index, records it
 * for act_lang() and rewrites LANG. LANG starts unset through lang_, and each row sets its own
 * starting value.
 */
#include "zulan/zu_lang.h"

#include "test_support/env_guard.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

class Lang : public ::testing::Test {
protected:
  // set_lang can change the process locale, so the locale is put back to "C" for the tests that
  // follow.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
  zu_test::env_guard_t lang_{"LANG", nullptr};
};

TEST_F(Lang, AppliesTheNamedLanguage) {
  // Names match exactly, case included. "English" sets "en" and "Russian" sets "ru_RU.UTF8".
  // "Default" keeps LANG's language but forces UTF-8, so "de_DE.ISO-8859-1" becomes "de_DE.UTF-8"
  // and "pt_BR" gains ".UTF-8", while an unset LANG stays unset.
  const struct {
    const char* name;
    const char* display;
    const char* lang_before;  // null: unset
    int index;
    const char* lang_after;  // null: unset
    bool logged;
  } cases[] = {
      {"English", "English", "de_DE.UTF-8", 1, "en", false},
      {"Russian", "Russian", nullptr, 2, "ru_RU.UTF8", false},
      {"DefaultKeepsEnvironmentLanguage", "Default", "de_DE.ISO-8859-1", 0, "de_DE.UTF-8", false},
      {"DefaultWithoutCharset", "Default", "pt_BR", 0, "pt_BR.UTF-8", false},
      {"DefaultLeavesUnsetLang", "Default", nullptr, 0, nullptr, false},
      {"OtherCaseIsUnknown", "english", "fr_FR.ISO-8859-15", 0, "fr_FR.UTF-8", true},
      {"EmptyIsUnknown", "", nullptr, 0, nullptr, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    lang_.set(row.lang_before);
    ::testing::internal::CaptureStderr();
    int index = zu::lang_t::set_lang(row.display);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(index, row.index);
    EXPECT_EQ(zu::lang_t::act_lang(), row.index);
    const char* lang = std::getenv("LANG");
    if (row.lang_after == nullptr)
      EXPECT_EQ(lang, nullptr);
    else
      EXPECT_STREQ(lang, row.lang_after);
    // Only unknown names log "language: invalid value" to stderr, and they otherwise behave like
    // Default with index 0.
    EXPECT_EQ(log.find("language: invalid value") != std::string::npos, row.logged) << log;
  }
}

}  // namespace
