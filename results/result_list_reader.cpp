/*
 * Loads a result list file into memory once, then hands out its records one at a time through a
 * bounded text archive over an in-memory stream buffer. The constructor reads the file, opens the
 * archive and checks the list's tracking level and class version. next then reads one record per
 * call until a stream error marks the end. Any other exception, whether in the constructor or in
 * next, goes to fail, which stops reading and keeps the message.
 */
#include "results/result_list_reader.h"

#include "common/zu_bounded_iarchive.h"
#include "results/file_result.h"
#include "results/result_list.h"

#include <boost/archive/archive_exception.hpp>

#include <exception>
#include <fstream>

namespace zu {

namespace {

// The whole file, or false when it cannot be read (no list yet).
bool read_whole_file(const std::string& path, std::string* text) {
  std::ifstream file(path.c_str(), std::ios::in | std::ios::binary);
  // A file that cannot be opened returns false, which the constructor treats as no list yet rather
  // than as damage.
  if (!file.good()) return false;
  file.seekg(0, std::ios::end);
  std::streamoff const size = file.tellg();
  file.seekg(0, std::ios::beg);
  // An empty file, or one whose size cannot be taken, still counts as present, with the text left
  // empty.
  if (size <= 0 || !file.good()) return true;
  text->resize(static_cast<std::size_t>(size));
  file.read(&(*text)[0], size);
  // Shrinks the text to the bytes actually read, in case the file got shorter between tellg and
  // read.
  text->resize(static_cast<std::size_t>(file.gcount()));
  return true;
}

}  // namespace

text_buffer_t::text_buffer_t(std::string text) { assign(std::move(text)); }

void text_buffer_t::assign(std::string text) {
  text_ = std::move(text);
  char* begin = &text_[0];
  // The get area spans the whole string; for empty text begin equals end, so the first read finds
  // end of data.
  setg(begin, begin, begin + text_.size());
}

text_buffer_t::pos_type text_buffer_t::seekoff(off_type offset, std::ios_base::seekdir dir,
                                               std::ios_base::openmode which) {
  if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
  off_type const base = dir == std::ios_base::beg   ? 0
                        : dir == std::ios_base::cur ? gptr() - eback()
                                                    : egptr() - eback();
  off_type const position = base + offset;
  // Positions outside 0 to size are refused with -1. Example: with size 10, the current position
  // at 4 and offset 7, the target is 11 and is refused.
  if (position < 0 || position > egptr() - eback()) return pos_type(off_type(-1));
  setg(eback(), eback() + position, egptr());
  return pos_type(position);
}

text_buffer_t::pos_type text_buffer_t::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

result_list_reader_t::result_list_reader_t(const std::string& path) : in_(&buffer_) {
  std::string text;
  if (!read_whole_file(path, &text)) {
    done_ = true;
    return;
  }
  buffer_.assign(std::move(text));
  try {
    // The archive refuses lengths and counts beyond the end of the file.
    archive_.reset(new bounded_text_iarchive_t(in_, 0));
    // The list's own preamble, as the archive writes it before the list's first
    // member: its tracking level and its class version.
    unsigned tracking = 0, version = 0;
    if (!(in_ >> tracking >> version))
      throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    // Only version 0 is accepted; a newer list is marked damaged and none of it is read.
    if (version > 0)
      throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

result_list_reader_t::~result_list_reader_t() = default;

bool result_list_reader_t::next(file_result_t& record) {
  // done_ also guards archive_: every constructor path that leaves the archive unset or unusable
  // sets done_.
  if (done_) return false;
  try {
    // False here means a stream error, which is the normal end, so done_ is set without damaged_.
    if (read_result_record(*archive_, record)) return true;
    done_ = true;
  } catch (const std::exception& e) {
    fail(e.what());
  }
  return false;
}

void result_list_reader_t::fail(const char* what) {
  done_ = true;
  damaged_ = true;
  failure_ = what;
}

}  // namespace zu
