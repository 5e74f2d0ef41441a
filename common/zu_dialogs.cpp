/*
 * Builds and runs the panel's modal GTK 2 dialogs, plus two small widget helpers. Each dialog is
 * assembled by hand, run with gtk_dialog_run and destroyed before returning. The yes/no dialogs
 * reduce the response code through one mapping, so closing the window falls back to the caller's
 * default. string_dialog reads the entry before destroying the dialog, since the text belongs to
 * the widget.
 */
#include "common/zu_dialogs.h"

#include "common/glib_ptr.h"
#include "common/gtk_ptr.h"
#include "common/zu_pictures.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <cstring>

namespace zu_utils {
namespace {

// OK and Cancel are the only buttons added; any other code, such as the one from closing the
// window, yields the default.
bool answer(gint response, bool default_answer) {
  if (response == GTK_RESPONSE_OK) return true;
  if (response == GTK_RESPONSE_CANCEL) return false;
  return default_answer;
}

}  // namespace

void show_warning(const std::string& text) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), gettext("Ravlo Zulan for Linux"));
  // These hints keep the parentless box listed in the taskbar and pager.
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

bool ask_dialog(const std::string& text, bool default_answer, GtkWindow* parent) {
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK_CANCEL, "%s", text.c_str());
  gint const response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer(response, default_answer);
}

bool ask_dialog_ext(const std::string& text, const std::string& details, bool default_answer, GtkWindow* parent) {
  // The question doubles as the window title and is repeated in a label inside.
  GtkWidget* dialog = gtk_dialog_new_with_buttons(text.c_str(), parent, GTK_DIALOG_MODAL, GTK_STOCK_OK, GTK_RESPONSE_OK,
                                                  GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 430, 270);

  GtkWidget* alignment = gtk_alignment_new(0.5, 0, 1, 1);
  gtk_alignment_set_padding(GTK_ALIGNMENT(alignment), 20, 20, 20, 20);
  GtkWidget* box = gtk_vbox_new(FALSE, 10);
  gtk_container_add(GTK_CONTAINER(alignment), box);

  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, TRUE, 0);

  // Long details scroll in either direction only when needed; a label cannot scroll by itself, so
  // add_with_viewport supplies a viewport for it.
  GtkWidget* outer = gtk_viewport_new(nullptr, nullptr);
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(outer), GTK_SHADOW_NONE);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_NONE);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), gtk_label_new(details.c_str()));
  gtk_container_add(GTK_CONTAINER(outer), scrolled);
  // Only the details expand, so extra height from the 430 by 270 default size goes to them, not to
  // the question label.
  gtk_box_pack_start(GTK_BOX(box), outer, TRUE, TRUE, 0);

  gtk_container_add(GTK_CONTAINER(GTK_DIALOG(dialog)->vbox), alignment);
  // The widgets were added after the dialog was created, so show_all is needed to make them
  // visible before the loop runs.
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  gint const response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer(response, default_answer);
}

namespace {

// Enter in the entry becomes an OK response, ending gtk_dialog_run just as the OK button would.
void entry_activated(GtkEntry*, GtkDialog* dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_OK); }

}  // namespace

std::string string_dialog(GtkWindow* parent, const std::string& prompt, const std::string& text, bool hide) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(prompt.c_str(), parent, GTK_DIALOG_MODAL, GTK_STOCK_OK,
                                                  GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
  GtkWidget* label = gtk_label_new(prompt.c_str());
  gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
  GtkWidget* top = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(top), gtk_image_new_from_pixbuf(zu_pictures::password_icon()), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(top), label, TRUE, TRUE, 0);

  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
  gtk_entry_set_visibility(GTK_ENTRY(entry), hide ? FALSE : TRUE);
  g_signal_connect(entry, "activate", G_CALLBACK(entry_activated), dialog);
  GtkWidget* bottom = gtk_hbox_new(FALSE, 10);
  gtk_box_pack_start(GTK_BOX(bottom), entry, TRUE, TRUE, 0);

  GtkWidget* content = GTK_DIALOG(dialog)->vbox;
  gtk_box_pack_start(GTK_BOX(content), top, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), bottom, FALSE, FALSE, 0);
  gtk_window_resize(GTK_WINDOW(dialog), 300, 130);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

  std::string result;
  // The text is copied into result while the entry still exists; any response other than OK,
  // including closing the window, leaves it empty.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) result = gtk_entry_get_text(GTK_ENTRY(entry));
  gtk_widget_hide(dialog);
  gtk_widget_destroy(dialog);
  return result;
}

void text_view_set_text(GtkTextView* view, const std::string& text) {
  // Passing the length sets the whole string, including any bytes after an embedded NUL, rather
  // than stopping at the first one.
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(view), text.data(), gint(text.size()));
}

// The wrappers free the path objects and their strings on every exit; the result is strcmp's sign,
// so rows compare by the byte order of their path texts.
int gtk_tree_iter_cmp(GtkTreeIter* a, GtkTreeIter* b, GtkTreeModel* model) {
  const zu::tree_path_ptr path_a(gtk_tree_model_get_path(model, a));
  const zu::tree_path_ptr path_b(gtk_tree_model_get_path(model, b));
  int result = -1;
  if (path_a && path_b) {
    const zu::gchar_ptr text_a(gtk_tree_path_to_string(path_a.get()));
    const zu::gchar_ptr text_b(gtk_tree_path_to_string(path_b.get()));
    if (text_a && text_b) result = std::strcmp(text_a.get(), text_b.get());
  }
  return result;
}

}  // namespace zu_utils
