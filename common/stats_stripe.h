#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace zu {

// A horizontal bar whose length shows a proportion, drawn on a caller's widget from
// three pictures: a 3x11 left cap, a 1x11 middle piece repeated, a 3x11 right cap. It
// is 12 pixels wide when empty and grows by one pixel per middle pixel, up to the
// maximum size (200 at first). Kept for the widget's life. GTK thread only.
class stats_stripe_t {
public:
  // The widget must not be null. A picture that cannot be read draws nothing.
  stats_stripe_t(GtkWidget* widget, const std::string& left, const std::string& middle, const std::string& right);
  // Drawn from the installed pictures of a colour: "left_<colour>.png",
  // "middle_<colour>.png" and "right_<colour>.png" of the data directory.
  static stats_stripe_t of_colour(GtkWidget* widget, const std::string& colour);

  // Clamped to 0..1.
  void set_lenght(double fraction);
  void set_max_size(unsigned pixels);

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
