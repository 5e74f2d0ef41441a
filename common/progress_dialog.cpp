/*
 * Builds the progress window in impl's constructor and tears it down in its destructor;
 * progress_dialog_t only forwards to the impl it shares. The Cancel handler sets impl::canceled,
 * which canceled() returns, and the delete-event handler stops the window from closing.
 * set_progress clamps the fraction at 1 before passing it to the bar.
 */
#include "common/progress_dialog.h"

#include "common/gsignals_holder.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>
#include <memory>

namespace zu {

class progress_dialog_t::impl {
public:
  explicit impl(const std::string& message);
  ~impl();
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  // Static so it can serve as a C callback; the impl comes back through the user data given at
  // connect.
  static void on_cancel(GtkButton*, gpointer data) { static_cast<impl*>(data)->canceled = true; }
  // Returning TRUE stops the default handler, so closing from the window manager never destroys
  // the window.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

  bool canceled = false;
  // Reset in the destructor's body: the connections go before the window.
  std::unique_ptr<gsignals_holder_t> signals;
  GtkWidget* window;
  GtkWidget* bar;
  GtkWidget* cancel;
};

progress_dialog_t::impl::impl(const std::string& message) : signals(new gsignals_holder_t()) {
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  // Gives 20 pixels of padding on every side around the message above and the row of bar and
  // button below.
  GtkWidget* alignment = gtk_alignment_new(0.5, 0, 1, 1);
  gtk_alignment_set_padding(GTK_ALIGNMENT(alignment), 20, 20, 20, 20);
  gtk_container_add(GTK_CONTAINER(window), alignment);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 10);
  gtk_container_add(GTK_CONTAINER(alignment), vbox);

  GtkWidget* label = gtk_label_new(message.c_str());
  gtk_label_set_single_line_mode(GTK_LABEL(label), FALSE);
  gtk_box_pack_start(GTK_BOX(vbox), label, TRUE, TRUE, 0);

  GtkWidget* hbox = gtk_hbox_new(FALSE, 10);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, TRUE, 0);

  bar = gtk_progress_bar_new();
  gtk_box_pack_start(GTK_BOX(hbox), bar, TRUE, TRUE, 0);
  cancel = gtk_button_new_with_label(gettext("Cancel"));
  gtk_box_pack_start(GTK_BOX(hbox), cancel, FALSE, TRUE, 0);

  // Both handlers receive this impl as their data, so neither connection may outlive it.
  signals->connect(cancel, "clicked", &impl::on_cancel, this);
  signals->connect(window, "delete-event", &impl::on_delete, this);

  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
}

progress_dialog_t::impl::~impl() {
  signals.reset();
  gtk_widget_destroy(window);
}

progress_dialog_t::progress_dialog_t(const std::string& message) : impl_(new impl(message)) {}

bool progress_dialog_t::canceled() const { return impl_->canceled; }

void progress_dialog_t::set_progress(double fraction) {
  // Only the upper end is clamped; a value below zero reaches GTK as given.
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(impl_->bar), std::min(fraction, 1.0));
}

}  // namespace zu
