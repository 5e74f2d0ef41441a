#include "common/zu_bounded_iarchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

namespace boost {
namespace archive {
template class detail::archive_serializer_map<zu::bounded_text_iarchive_t>;
template class basic_text_iarchive<zu::bounded_text_iarchive_t>;
template class text_iarchive_impl<zu::bounded_text_iarchive_t>;
}  // namespace archive
}  // namespace boost

namespace zu {

bounded_text_iarchive_t::bounded_text_iarchive_t(std::istream& is, unsigned int flags)
    // The header is read here rather than by the base, whose constructor would call
    // back into this class before it exists.
    : boost::archive::text_iarchive_impl<bounded_text_iarchive_t>(is, flags | boost::archive::no_header) {
  // in_avail() is no measure: a string stream written before it is read reports only
  // part of its text. The end position is.
  std::streambuf* buffer = is.rdbuf();
  if (buffer != nullptr) {
    std::streampos const here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    std::streampos const end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    if (here != std::streampos(-1) && end != std::streampos(-1)) {
      buffer->pubseekpos(here, std::ios::in);
      end_ = end;
    }
  }
  if ((flags & boost::archive::no_header) == 0) init();
}

bounded_text_iarchive_t::~bounded_text_iarchive_t() = default;

std::streamsize bounded_text_iarchive_t::unread() const {
  std::streambuf* buffer = is.rdbuf();
  if (buffer == nullptr) return 0;
  if (end_ == std::streampos(-1)) return buffer->in_avail();
  std::streampos const here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
  return here == std::streampos(-1) ? 0 : static_cast<std::streamsize>(end_ - here);
}

void bounded_text_iarchive_t::load(std::string& s) {
  std::size_t size = 0;
  if (!(is >> size))
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
  // the blank between the length and the characters
  is.get();
  if (unread() < 0 || size > static_cast<std::size_t>(unread()))
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
  s.resize(size);
  if (size > 0) is.read(&s[0], static_cast<std::streamsize>(size));
  if (!is)
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
}

void bounded_text_iarchive_t::load(boost::serialization::collection_size_type& count) {
  std::size_t value = 0;
  if (!(is >> value))
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
  // Every element takes at least one character of the text.
  if (unread() < 0 || value > static_cast<std::size_t>(unread()))
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
  count = boost::serialization::collection_size_type(value);
}

}  // namespace zu
