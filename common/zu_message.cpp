/*
 * Carries messages between processes as boost text archives. get_archive writes the four members
 * through serialize, load_archive reads them into a fresh object before assigning it, and some
 * words one with a default translate_t.
 */
#include "common/zu_message.h"

#include "common/zu_bounded_iarchive.h"
#include "common/zu_translate.h"

#include <boost/archive/text_oarchive.hpp>

#include <sstream>

namespace zu {

zu_message_t::zu_message_t() = default;

zu_message_t::zu_message_t(const std::string& text) : format(text) { boost::algorithm::replace_all(format, "%", "%%"); }

zu_message_t::~zu_message_t() = default;

zu_message_t& zu_message_t::load_archive(const std::string& archive) {
  std::stringstream stream(std::ios::in | std::ios::out);
  stream << archive;
  zu_message_t loaded;
  {
    bounded_text_iarchive_t in(stream, 0);
    in >> loaded;
  }
  *this = std::move(loaded);
  return *this;
}

std::string zu_message_t::get_archive() const {
  std::stringstream stream(std::ios::in | std::ios::out);
  {
    // Flags 0 write boost's archive header. The scope ends the archive before the stream's text is
    // taken.
    boost::archive::text_oarchive out(stream, 0);
    out << *this;
  }
  return stream.str();
}

void some(zu_message_t* message) {
  translate_t const translate;
  message->str(translate);
}

}  // namespace zu
