/*
 * A pipe carries a child's standard error to the panel: watch closes the parent's copy of the
 * write end and adds a GLib watch that drains the non-blocking read end a few buffers per
 * main-loop turn. take copies each buffer to descriptor 2 and splits it into lines, and last_line
 * drains what is left before answering. A mutex guards the line state that both paths touch.
 */
#include "common/error_tail.h"

#include "common/zu_error.h"

#include <boost/algorithm/string/trim.hpp>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace zu {

namespace {

std::string trimmed(const std::string& text) { return boost::algorithm::trim_copy(text); }

void pass_on(const char* data, std::size_t size) {
  while (size != 0) {
    ssize_t const n = write(2, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the panel's own standard error is gone: the lines are still kept
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Heap box for the watch's reference, since a shared_ptr cannot travel as a gpointer; the destroy
// notify frees it when the watch ends.
struct watch_ref_t {
  boost::shared_ptr<error_tail_t> tail;
};

}  // namespace

boost::shared_ptr<error_tail_t> error_tail_t::make() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw zu_error_t("", "pipe()", errno);
  unique_fd read_end(fds[0]);
  unique_fd write_end(fds[1]);
  // Only the read end is non-blocking, so draining stops at EAGAIN instead of holding the GTK
  // thread, while the child still blocks on a full pipe.
  fcntl(read_end.get(), F_SETFL, fcntl(read_end.get(), F_GETFL) | O_NONBLOCK);
  return boost::shared_ptr<error_tail_t>(new error_tail_t(std::move(read_end), std::move(write_end)));
}

void error_tail_t::watch(const boost::shared_ptr<error_tail_t>& self) {
  // Without closing the parent's copy, the read end would never see end of file.
  write_fd_.reset();
  g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, read_fd_.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint, GIOCondition, gpointer data) -> gboolean {
        // A child that writes without pause must not hold the main loop here: what is
        // left waits for the next turn.
        return static_cast<watch_ref_t*>(data)->tail->read_available(16) ? TRUE : FALSE;
      },
      new watch_ref_t{self}, [](gpointer data) { delete static_cast<watch_ref_t*>(data); });
}

bool error_tail_t::read_available(int most) {
  std::lock_guard<std::mutex> guard(lock_);
  char buffer[4096];
  for (int taken = 0; taken < most;) {
    ssize_t const got = read(read_fd_.get(), buffer, sizeof buffer);
    if (got > 0) {
      take(buffer, static_cast<std::size_t>(got));
      ++taken;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // True for EAGAIN keeps the watch; end of file (a read of 0) or another error gives false,
    // which removes the watch and drops its reference.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

void error_tail_t::take(const char* data, std::size_t size) {
  pass_on(data, size);
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] != '\n') {
      // Characters past line_limit are dropped, but the line feed still ends the line: a
      // 600-character line keeps its first 512.
      if (partial_.size() < line_limit) partial_ += data[k];
      continue;
    }
    std::string const line = trimmed(partial_);
    if (!line.empty()) last_ = line;
    partial_.clear();
  }
}

std::string error_tail_t::last_line() {
  read_available(std::numeric_limits<int>::max());
  std::lock_guard<std::mutex> guard(lock_);
  // A child that ends without a final line feed still said its last words.
  std::string const unfinished = trimmed(partial_);
  return unfinished.empty() ? last_ : unfinished;
}

}  // namespace zu
