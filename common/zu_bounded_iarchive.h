#pragma once

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <istream>
#include <string>

namespace zu {

// A boost text input archive that reads what text_iarchive reads, but refuses a string
// length or an element count larger than the unread rest of the input before anything
// is allocated for it. Text from another process can otherwise claim a size of
// gigabytes in a few digits. The unread rest is measured by seeking, as string streams
// and files allow; other streams are bounded by what they have buffered.
class bounded_text_iarchive_t : public boost::archive::text_iarchive_impl<bounded_text_iarchive_t> {
public:
  explicit bounded_text_iarchive_t(std::istream& is, unsigned int flags = 0);
  ~bounded_text_iarchive_t() override;

protected:
  friend class boost::archive::detail::interface_iarchive<bounded_text_iarchive_t>;
  friend class boost::archive::basic_text_iarchive<bounded_text_iarchive_t>;
  friend class boost::archive::load_access;

  using boost::archive::text_iarchive_impl<bounded_text_iarchive_t>::load;
  void load(std::string& s);
  void load(boost::serialization::collection_size_type& count);

private:
  std::streamsize unread() const;

  std::streampos end_ = std::streampos(-1);
};

}  // namespace zu
