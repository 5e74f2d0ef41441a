#pragma once

#include "common/format_check.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/format.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <string>
#include <vector>

namespace zu {

// A journal message composed in one process and worded in another: an English format
// text and its arguments, translated by the receiver before the format is filled in.
// It travels as a boost text archive (the argument of the panel's "message" command).
class zu_message_t {
public:
  zu_message_t();
  // The text becomes the format with every "%" doubled, so it is shown as given.
  explicit zu_message_t(const std::string& text);
  ~zu_message_t();

  // Replaces all four members with those of the archive text; on a malformed archive
  // the serialization library's exception passes and the message keeps its old members.
  // Lengths and counts in the text are checked against its size before any allocation.
  zu_message_t& load_archive(const std::string& archive);
  std::string get_archive() const;

  // The worded text. Translator: anything with `std::string operator()(const std::string&) const`.
  // The translated format and arguments come from another process and are checked before
  // the formatter sees them (check_format): a bad directive, a width beyond the limit or a
  // text that would grow beyond its limit throws zu_error_t, and nothing is formatted.
  // Missing arguments render empty and extra ones are dropped.
  template <class Translator>
  std::string str(const Translator& translate) const {
    std::string plain = format;
    boost::algorithm::replace_all(plain, "%%", "%");
    const std::string translated = translate(plain);
    std::vector<std::string> words;
    words.reserve(args.size());
    for (auto const& arg : args) words.push_back(translate(arg));
    check_format(translated, words);
    boost::format formatter(translated);
    formatter.exceptions(boost::io::all_error_bits ^ (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
    for (auto const& word : words) formatter % word;
    return formatter.str();
  }

  template <class Archive>
  void serialize(Archive& archive, const unsigned int /*version*/) {
    archive& source;
    archive& extra;
    archive& format;
    archive& args;
  }

  std::string source;  // the sending component; shown, translated, as the entry's source
  std::string extra;   // carried for the sender; the panel reads nothing from it
  std::string format;  // boost.format syntax with every "%" doubled
  std::vector<std::string> args;
};

// Words a message with a fresh translator and drops the text.
void some(zu_message_t* message);

}  // namespace zu
