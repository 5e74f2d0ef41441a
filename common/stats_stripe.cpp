/*
 * impl owns the three cairo surfaces, the fraction and the maximum. The expose handler reads them
 * through its own shared_ptr copy and paints the left cap, the repeated middle and the right cap,
 * then asks for the width it drew. The setters store a value and force a repaint.
 */
#include "common/stats_stripe.h"

#include "ravlo_config.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <cassert>

namespace zu {

class stats_stripe_t::impl {
public:
  // The surfaces are made here and destroyed in ~impl, so copying is deleted to keep a single
  // owner.
  impl(GtkWidget* widget, const std::string& left, const std::string& middle, const std::string& right)
      : m_widget(widget),
        left_(cairo_image_surface_create_from_png(left.c_str())),
        middle_(cairo_image_surface_create_from_png(middle.c_str())),
        right_(cairo_image_surface_create_from_png(right.c_str())) {}
  ~impl() {
    cairo_surface_destroy(left_);
    cairo_surface_destroy(middle_);
    cairo_surface_destroy(right_);
  }
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  // The fraction's share of the maximum, cut toward zero.
  unsigned middle_pixels() const { return unsigned(fraction_ * max_size_); }
  void redraw() {
    // Hiding and then showing the widget is how a change of value is made to repaint.
    gtk_widget_hide(m_widget);
    gtk_widget_show(m_widget);
  }
  static gboolean on_expose(GtkWidget* widget, GdkEventExpose*, gpointer data);

  GtkWidget* m_widget;
  double fraction_ = 0;
  unsigned max_size_ = 200;
  cairo_surface_t* left_;
  cairo_surface_t* middle_;
  cairo_surface_t* right_;
};

namespace {

int const cap_width = 3;
int const height = 11;

// An error surface (a picture that did not load) paints nothing.
void piece(cairo_t* cr, cairo_surface_t* picture, int x, int width) {
  cairo_set_source_surface(cr, picture, x, 0);
  cairo_rectangle(cr, x, 0, width, height);
  cairo_stroke(cr);
  cairo_paint(cr);
}

}  // namespace

gboolean stats_stripe_t::impl::on_expose(GtkWidget* widget, GdkEventExpose*, gpointer data) {
  impl const* self = static_cast<boost::shared_ptr<impl>*>(data)->get();
  cairo_t* cr = gdk_cairo_create(widget->window);
  int x = 0;
  piece(cr, self->left_, x, cap_width);
  x += cap_width;
  // Six more pieces than middle_pixels() follow the left cap: at 100 middle pixels x runs from 3
  // to 109, and the right cap ends at 112.
  for (unsigned i = 0, n = self->middle_pixels() + 6; i < n; ++i, ++x) piece(cr, self->middle_, x, 1);
  piece(cr, self->right_, x, cap_width);
  x += cap_width;
  cairo_destroy(cr);
  // The widget asks for exactly the width just drawn, so its size follows the fraction.
  gtk_widget_set_size_request(widget, x, height);
  return FALSE;
}

stats_stripe_t::stats_stripe_t(GtkWidget* widget, const std::string& left, const std::string& middle,
                               const std::string& right) {
  GtkWidget* const m_widget = widget;
  assert(m_widget);
  impl_.reset(new impl(m_widget, left, middle, right));
  // The handler stays for the widget's life and holds its own share of the pictures,
  // so a stripe released before its widget leaves nothing dangling.
  g_signal_connect_data(
      widget, "expose-event", G_CALLBACK(&impl::on_expose), new boost::shared_ptr<impl>(impl_),
      [](gpointer data, GClosure*) { delete static_cast<boost::shared_ptr<impl>*>(data); }, GConnectFlags(0));
  gtk_widget_set_app_paintable(widget, TRUE);
}

void stats_stripe_t::set_lenght(double fraction) {
  // Input out of range is pulled to the nearer edge: -0.2 gives 0 and 1.5 gives 1.
  impl_->fraction_ = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
  impl_->redraw();
}

void stats_stripe_t::set_max_size(unsigned pixels) {
  // Not clamped; the width becomes this share plus 12 at the next expose.
  impl_->max_size_ = pixels;
  impl_->redraw();
}

stats_stripe_t stats_stripe_t::of_colour(GtkWidget* widget, const std::string& colour) {
  std::string const dir = std::string(RAVLO_DATADIR) + "/";
  return stats_stripe_t(widget, dir + "left_" + colour + ".png", dir + "middle_" + colour + ".png",
                        dir + "right_" + colour + ".png");
}

}  // namespace zu
