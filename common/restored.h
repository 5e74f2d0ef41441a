#pragma once

#include "common/file_operations.h"
#include "common/replace_file.h"
#include "common/zu_bounded_iarchive.h"
#include "common/zu_log.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Binds one object to a state file holding a boost text archive: loads it once,
// writes it again on request, and can append single records after it. A file
// that was never read is never written. Each save replaces the file whole, so
// a failure half-way leaves the previous state; appends go into the open
// archive after the saved object.
template <class T>
class restored_t : private boost::noncopyable {
public:
  restored_t(T* object, const std::string& path, bool autosave) : object_(object), path_(path), autosave_(autosave) {
    if (autosave_) load();
  }

  ~restored_t() {
    if (autosave_) {
      try {
        save();
      } catch (const std::exception& e) {
        zu::log_at(zu::level_error, path_ + ": " + e.what());
      } catch (...) {}
    }
    archive_.reset();
    out_.flush();
    out_.close();
  }

  // A missing or unreadable file leaves the object as it is; a damaged one
  // throws the archive's exception, the object then partly read.
  void load() {
    std::ifstream file(path_.c_str(), std::ios::in | std::ios::binary);
    if (!file.good()) {
      loaded_ = true;
      return;
    }
    try {
      // The archive refuses lengths and counts beyond the end of the file.
      zu::bounded_text_iarchive_t archive(file, 0);
      archive >> *object_;
    } catch (...) {
      loaded_ = true;
      damaged_ = true;
      throw;
    }
    loaded_ = true;
  }

  // For an owner that reads the file itself: from now on saves and appends write it;
  // `damaged` as load() would have found it.
  void set_loaded(bool damaged) {
    loaded_ = true;
    damaged_ = damaged;
  }

  void save() {
    if (!loaded_) return;
    if (damaged_) keep_damaged_copy();
    archive_.reset();
    out_.close();
    // What saves cut short left beside the file goes with the first save that works.
    if (!out_.open(path_, zu::replace_file_t::remove_leftovers)) {
      log_write_error(errno);
      return;
    }
    try {
      archive_.reset(new boost::archive::text_oarchive(out_.stream(), 0));
      *archive_&* object_;
    } catch (...) {
      archive_.reset();
      out_.close();  // drops the temporary file; the previous state stays
      throw;
    }
    if (!out_.commit()) {
      const int error = errno;
      archive_.reset();
      log_write_error(error);
    }
  }

  // Before the first save of a run the bound object (which already holds the
  // record) is saved whole, so the file is never cut back to the record alone.
  template <class R>
  void append(const R& record) {
    if (!loaded_) return;
    if (!archive_) {
      save();
      return;
    }
    *archive_& record;
    out_.flush();
  }

  std::string path() const { return path_; }

private:
  void log_write_error(int error) const {
    zu::log_at(zu::level_error, "cannot write " + path_ + " - " + std::strerror(error));
  }

  // What a damaged file held may still matter to the user: before the first rewrite
  // it is copied aside under the first free name "<file>.damaged", "<file>.damaged.1", ...
  void keep_damaged_copy() {
    damaged_ = false;
    if (file_operations::filesize(path_) == 0) return;  // nothing to keep
    for (int n = 0; n < 100; ++n) {
      const std::string aside = path_ + ".damaged" + (n == 0 ? std::string() : "." + std::to_string(n));
      if (file_operations::file_or_link_exists(aside)) continue;
      try {
        file_operations::copy_file(path_, aside);
        zu::log_at(zu::level_alert, path_ + " was damaged; kept as " + aside);
      } catch (const std::exception& e) {
        zu::log_at(zu::level_error, e.what());
      }
      return;
    }
  }

  T* object_;
  std::string path_;
  bool loaded_ = false;
  bool damaged_ = false;  // the last load failed on the file's content
  bool autosave_;
  zu::replace_file_t out_;
  boost::shared_ptr<boost::archive::text_oarchive> archive_;
};

}  // namespace
