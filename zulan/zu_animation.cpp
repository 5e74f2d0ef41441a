/*
 * Cycles frames from a periodic timeout. The public calls forward to a shared impl, whose timer
 * tick hands the current frame to the callback and then advances a wrapping index.
 */
#include "zulan/zu_animation.h"

#include "common/zu_timeout.h"

namespace zu {

class zu_animation_t::impl {
public:
  impl(const frame_callback_t& callback, const std::vector<GdkPixbuf*>& frames, unsigned period)
      : callback_(callback), frames_(frames), period_(period) {
    // The lambda captures this. This holds because the timer is a member and goes away with the
    // impl.
    timer_.timeout_signal.connect([this] { change_image(); });
  }

  void start() { timer_.start(period_, zu_timeout_t::periodic); }
  void stop() { timer_.stop(); }

private:
  void change_image() {
    if (frames_.empty()) return;
    if (callback_) callback_(frames_[index_]);
    // The index is kept across stop. With three frames it runs 0, 1, 2, 0.
    if (++index_ >= frames_.size()) index_ = 0;
  }

  frame_callback_t callback_;
  std::vector<GdkPixbuf*> frames_;
  unsigned period_;
  zu_timeout_t timer_;
  std::size_t index_ = 0;
};

zu_animation_t::zu_animation_t(const frame_callback_t& callback, const std::vector<GdkPixbuf*>& frames,
                               const unsigned& period_ms)
    : impl_(new impl(callback, frames, period_ms)) {}

void zu_animation_t::start() { impl_->start(); }

void zu_animation_t::stop() { impl_->stop(); }

}  // namespace zu
