#pragma once

#include <string>

namespace zu {

// The interface languages and the start-up step that applies the configured one to
// the process locale, to the LANG that child processes inherit and to the message
// catalogue. Runs once, on the main thread, before other threads or children start.
class lang_t {
public:
  struct entry_t {
    const char* locale;   // "" takes the locale from the environment
    const char* display;  // the name the Language setting holds
  };
  // Ended by an entry of two null pointers.
  static const entry_t all[];

  // Applies the language of that display name (case counts; an unknown name is
  // logged and applies index 0) and gives the index applied.
  static int set_lang(const std::string& display_name);
  static int act_lang();

private:
  static int act_lang_;
};

}  // namespace zu
