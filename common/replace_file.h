#pragma once

#include <boost/noncopyable.hpp>

#include <memory>
#include <ostream>
#include <string>

namespace zu {

// Writes a private file (mode 0600) so that a failure half-way leaves the
// previous content whole: the text goes to a temporary file in the same folder,
// which replaces the target only once it is complete and on disk, and the folder is
// synced after the rename. A missing folder is created with mode 0700. After commit
// the stream stays open on the new file, so later writes append to it.
class replace_file_t : private boost::noncopyable {
public:
  replace_file_t();
  ~replace_file_t();  // an uncommitted temporary file is removed

  enum flags_t {
    // A path that is a symbolic link names the file it points to: that file is
    // replaced and the link stays. Without it the link itself is replaced.
    follow_links = 1,
    // A successful commit removes the temporary files that interrupted saves of
    // the same file left beside it. Only names of the shape this class makes are
    // taken, never a user's own copy beside the file.
    remove_leftovers = 2,
  };

  // False, with errno set, when the temporary file cannot be made.
  bool open(const std::string& path, int flags = 0);
  bool is_open() const;
  std::ostream& stream();
  // Flushes, syncs and renames over the target; false, with errno set, on failure
  // (the temporary file is then removed and the target left as it was).
  bool commit();
  // Flushes appended text; false, with errno set, on failure.
  bool flush();
  void close();

private:
  class impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace zu
