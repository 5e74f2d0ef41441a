#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkEntry GtkEntry;
typedef struct _GtkExpander GtkExpander;
typedef struct _GtkRange GtkRange;
typedef struct _GtkSpinButton GtkSpinButton;
typedef struct _GtkToggleButton GtkToggleButton;

// Kinds of the path chooser: open a file, save a file, pick a directory (Apply or
// Open), create a directory.
enum zu_gtk_path_kind {
  zu_gtk_open_file = 0,
  zu_gtk_save_file = 1,
  zu_gtk_select_folder = 2,
  zu_gtk_create_folder = 3
};

// Runs a modal file chooser of the kind over `initial` and gives the chosen path, or
// `initial` when the user cancels or chooses nothing. GTK thread only.
std::string zu_gtk_choose_path(const std::string& initial, int kind);
// The entry's text through the chooser and back; a cancelled chooser leaves it as it was.
void zu_gtk_set_entry_by_filedialog(GtkEntry* entry, int kind);

// Handlers that interface files bind by name. Each is connected on the emitting
// widget's signal with the target widget as the signal's object, so the target comes
// first and the emitter second.
extern "C" {
void expand_widget(GtkWidget* target, GtkExpander* expander);
void synchronize_spin_to_range(GtkRange* range, GtkSpinButton* spin);
void synchronize_range_to_spin(GtkSpinButton* spin, GtkRange* range);
void set_sensetive_by_toggled(GtkWidget* target, GtkToggleButton* toggle);
void set_sensetive_by_untoggled(GtkWidget* target, GtkToggleButton* toggle);
void zu_gtk_entry_open_file(GtkEntry* entry, GtkWidget* emitter);
void zu_gtk_entry_save_file(GtkEntry* entry, GtkWidget* emitter);
void zu_gtk_entry_select_folder(GtkEntry* entry, GtkWidget* emitter);
void zu_gtk_entry_create_folder(GtkEntry* entry, GtkWidget* emitter);
}
