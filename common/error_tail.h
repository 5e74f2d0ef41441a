#pragma once

#include "common/unique_fd.h"

#include <boost/shared_ptr.hpp>

#include <mutex>
#include <string>
#include <utility>

namespace zu {

// The panel's end of a child's standard error. What the child writes is passed on to
// the panel's own standard error, where it went before it was captured, and the last
// line holding more than white space is kept for the reports of the child's end.
// Reading runs in a GLib watch on the default main context (the GTK thread) until the
// end of the output; the watch holds a reference of its own, so output of a child that
// outlives its owner, or that hands the pipe on to a child of its own, is still read
// and never meets a closed pipe.
class error_tail_t {
public:
  // The pipe, close-on-exec on both ends; throws zu_error_t when it cannot be made.
  static boost::shared_ptr<error_tail_t> make();
  error_tail_t(const error_tail_t&) = delete;
  error_tail_t& operator=(const error_tail_t&) = delete;

  // The end a freshly forked child puts on its descriptor 2 (dup2 clears close-on-exec).
  int child_end() const { return write_fd_.get(); }
  // In the parent after the fork: closes the child's end and starts reading.
  void watch(const boost::shared_ptr<error_tail_t>& self);
  // Reads what the child has written by now, then gives its last line, trimmed.
  std::string last_line();

  // What a line of error output may show in a report; the rest is cut.
  static const std::size_t line_limit = 512;

private:
  error_tail_t(unique_fd read_fd, unique_fd write_fd) : read_fd_(std::move(read_fd)), write_fd_(std::move(write_fd)) {}
  // Reads at most `most` buffers; false at the end of the output or on a read error.
  bool read_available(int most);
  void take(const char* data, std::size_t size);

  unique_fd read_fd_;
  unique_fd write_fd_;
  std::mutex lock_;      // the lines; the watch and the owner may both read
  std::string partial_;  // the line being written, up to line_limit
  std::string last_;     // the last complete line that held more than white space
};

}  // namespace zu
