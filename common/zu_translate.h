#pragma once

#include <map>
#include <string>

namespace zu {

// The fixed English words of the scanner's reports, the file monitor's messages and the
// settings, with their display texts from the message catalogue. The table is filled
// once by the constructor, so the language in force then is the one it keeps; after
// that every operation is read-only and safe from any thread.
class translate_t {
public:
  translate_t();
  ~translate_t();

  // The display text of an English word; a text not in the table comes back unchanged.
  std::string tr(const std::string& text) const;
  std::string operator()(const std::string& text) const { return tr(text); }
  // From a display text back to its English word; where several words share a display
  // text, the one that sorts first byte-wise wins.
  std::string untr(const std::string& text) const;
  // Replaces every occurrence of every word, in the table's key order.
  std::string tr_phrase(const std::string& text) const;

private:
  std::map<std::string, std::string> phrases;
};

// The phrase table of the language in force at the first call, built on first use and
// kept until the process ends. Refuses re-entry from its own construction with
// switcher_except_t.
translate_t* tr();

// The product title, translated.
std::string project_name();

}  // namespace zu
