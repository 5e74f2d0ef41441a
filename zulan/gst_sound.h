#pragma once

#include <boost/shared_ptr.hpp>

namespace zu {

// Plays sound files through a GStreamer library loaded at run time: one playbin with
// an automatic audio sink, made once and reused, each play resetting the pipeline and
// setting the new file. Playing goes on on GStreamer's own threads; nothing waits for
// it. GTK thread only.
class gst_sound_t {
public:
  // Loads the library, initialises GStreamer once per process and makes the two
  // elements. Throws std::logic_error for a library or symbol that cannot be loaded
  // and zu_error_t when initialisation or an element fails; the elements made so far
  // are released then, and GStreamer stays initialised for the next try.
  gst_sound_t(int* argc, char*** argv, const char* library);

  // Starts playing and returns at once. Throws zu_error_t for an empty name or a file
  // that cannot be stat'ed.
  void play_file(const char* path);

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
