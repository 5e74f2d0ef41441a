#pragma once

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

namespace zu {

// How far a scan has got: a worker thread counts the file-system objects under the scan
// paths, the front-end adds one unit per report record, and the fraction is the ratio.
// Used on the GTK thread; each count runs on a detached worker thread with every signal
// blocked, which shares only the counters and its stop mark with this object and keeps
// them alive itself, so a worker may outlive a stop or the object.
class progress_t {
public:
  progress_t();
  ~progress_t();
  progress_t(const progress_t&) = delete;
  progress_t& operator=(const progress_t&) = delete;

  // Adds a scan path; one equal to or below a held path is dropped.
  void append(const std::string& path);
  // append for each path, then calculate().
  template <class Iterator>
  void append_pathes(Iterator first, Iterator last) {
    for (; first != last; ++first) append(*first);
    calculate();
  }
  // Starts counting the held paths on a worker thread.
  void calculate();
  // Records work done (the front-end passes 1.0 per record).
  void subtract(double amount);
  // The fraction done, 0 to 1; 0 while nothing is counted.
  double progress() const;
  // Whether a counting worker is still running.
  bool counting() const;
  // The folders under the scan paths that the count could not open, in the order met;
  // complete once counting() is false. A scanner that cannot open them either finds
  // nothing there, which must not pass for nothing found.
  std::vector<std::string> unreadable() const;
  // Stops the count; clears both counters, the unreadable folders and the paths. A
  // stopped worker adds nothing more, also once a new count has begun.
  void stop();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

// Walks the path and, unless it is a directory reached through a link, everything below
// it, calling the visitor with each path; a false answer stops the walk. Throws
// zu_error_t when the path is empty, cannot be examined or, as a directory, cannot be
// opened; failures below it are logged at verbose and skipped. Each directory that cannot
// be opened, the path itself included, is first given to `unreadable` when there is one.
bool recursive_dir(const std::string& path, const std::function<bool(const std::string&)>& visitor,
                   const std::function<void(const std::string&)>& unreadable = nullptr);

}  // namespace zu
