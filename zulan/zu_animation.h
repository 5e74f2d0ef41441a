#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace zu {

// Shows a list of pictures one after the other on a repeating timer, through a
// callback that puts each frame where it belongs. Copies share one animation. The
// frames are borrowed from the picture store, which keeps them for the process's
// life. GTK thread only.
class zu_animation_t {
public:
  typedef boost::function<void(GdkPixbuf*)> frame_callback_t;

  zu_animation_t(const frame_callback_t& callback, const std::vector<GdkPixbuf*>& frames, const unsigned& period_ms);

  // The first change comes one period after the start; a stopped animation resumes
  // with the frame after the last one shown. Without frames the ticks show nothing.
  void start();
  // The frame last shown stays.
  void stop();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
