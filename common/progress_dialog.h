#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

namespace zu {

// A window with a message, a progress bar and a Cancel button, shown while the GTK
// thread does a long piece of work. Cancel only raises a flag that the owner reads
// between steps; the window manager's close does nothing. The window goes with the
// last owner. GTK thread only.
class progress_dialog_t {
public:
  explicit progress_dialog_t(const std::string& message);

  bool canceled() const;
  // Fractions above 1 show as a full bar.
  void set_progress(double fraction);

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
