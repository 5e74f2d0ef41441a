/*
 * Glade signal handlers and a file chooser helper for the panel's forms. The handlers are extern
 * "C" so a builder can look them up by their plain symbol names; each takes the object to change
 * first and the emitting widget second. The chooser helper runs a GTK file dialog and returns the
 * chosen path, or the starting text when nothing is chosen. The entry handlers feed an entry's
 * text through it and write the result back.
 */
#include "common/zu_glade_handlers.h"

#include "common/glib_ptr.h"
#include "common/guarded.h"
#include "common/zu_log.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <exception>

namespace {

const char* chooser_title(int kind) {
  switch (kind) {
    case zu_gtk_open_file: return "Open file";
    case zu_gtk_save_file: return "Save file";
    case zu_gtk_select_folder: return "Open directory";
    case zu_gtk_create_folder: return "Create directory";
    default: return "Choose path";
  }
}

GtkWidget* new_chooser(int kind) {
  // The titles stay English literals here and are translated only when looked up.
  const char* title = gettext(chooser_title(kind));
  // Folder selection uses the open action with an extra Apply button answering 1, which the caller
  // accepts alongside Open; other kinds are passed straight through as the chooser action.
  if (kind == zu_gtk_select_folder)
    return gtk_file_chooser_dialog_new(title, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL,
                                       GTK_RESPONSE_CANCEL, GTK_STOCK_APPLY, 1, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT,
                                       nullptr);
  return gtk_file_chooser_dialog_new(title, nullptr, GtkFileChooserAction(kind), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                                     GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
}

}  // namespace

std::string zu_gtk_choose_path(const std::string& initial, int kind) {
  // Starting from initial means that Cancel, a closed dialog or a null filename all return the
  // caller's text unchanged.
  std::string result = initial;
  zu::guarded("choose path", zu::level_error, [&] {
    GtkWidget* dialog = new_chooser(kind);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (!initial.empty()) {
      // For save and create the text also goes into the name field, before set_filename points the
      // chooser at it.
      if (kind == zu_gtk_save_file || kind == zu_gtk_create_folder)
        gtk_file_chooser_set_current_name(chooser, initial.c_str());
      gtk_file_chooser_set_filename(chooser, initial.c_str());
    }
    gint const response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response == GTK_RESPONSE_ACCEPT || response == 1) {
      if (const zu::gchar_ptr chosen{gtk_file_chooser_get_filename(chooser)}) result = chosen.get();
    }
    gtk_widget_destroy(dialog);
  });
  return result;
}

void zu_gtk_set_entry_by_filedialog(GtkEntry* entry, int kind) {
  const gchar* text = gtk_entry_get_text(entry);
  // A null entry text is treated as empty; the entry is rewritten even when the dialog is
  // cancelled, then with its own text.
  std::string const chosen = zu_gtk_choose_path(text != nullptr ? text : "", kind);
  gtk_entry_set_text(entry, chosen.c_str());
}

extern "C" {

void expand_widget(GtkWidget* target, GtkExpander* expander) {
  // Bound to "activate", which runs before the expander flips: expanded now means
  // it is closing.
  if (gtk_expander_get_expanded(expander))
    gtk_widget_hide(target);
  else
    gtk_widget_show(target);
}

void synchronize_spin_to_range(GtkRange* range, GtkSpinButton* spin) {
  gtk_range_set_value(range, gtk_spin_button_get_value(spin));
}

void synchronize_range_to_spin(GtkSpinButton* spin, GtkRange* range) {
  gtk_spin_button_set_value(spin, gtk_range_get_value(range));
}

void set_sensetive_by_toggled(GtkWidget* target, GtkToggleButton* toggle) {
  zu::guarded("sensitive by toggle", zu::level_error,
              [&] { gtk_widget_set_sensitive(target, gtk_toggle_button_get_active(toggle)); });
}

void set_sensetive_by_untoggled(GtkWidget* target, GtkToggleButton* toggle) {
  zu::guarded("sensitive by untoggle", zu::level_error,
              [&] { gtk_widget_set_sensitive(target, !gtk_toggle_button_get_active(toggle)); });
}

void zu_gtk_entry_open_file(GtkEntry* entry, GtkWidget*) { zu_gtk_set_entry_by_filedialog(entry, zu_gtk_open_file); }

void zu_gtk_entry_save_file(GtkEntry* entry, GtkWidget*) { zu_gtk_set_entry_by_filedialog(entry, zu_gtk_save_file); }

void zu_gtk_entry_select_folder(GtkEntry* entry, GtkWidget*) {
  zu_gtk_set_entry_by_filedialog(entry, zu_gtk_select_folder);
}

void zu_gtk_entry_create_folder(GtkEntry* entry, GtkWidget*) {
  zu_gtk_set_entry_by_filedialog(entry, zu_gtk_create_folder);
}

}  // extern "C"
