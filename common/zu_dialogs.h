#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkTextView GtkTextView;
typedef struct _GtkTreeModel GtkTreeModel;
typedef struct _GtkTreeIter GtkTreeIter;

// Modal dialogs and small view helpers shared by the panel's windows. Every dialog
// runs a nested main loop and destroys its window before it returns; texts are shown
// literally, never read as format strings. GTK thread only.
namespace zu_utils {

// An error box titled with the product name, above other windows, with one Close button.
void show_warning(const std::string& text);

// OK gives true, Cancel false, closing the window `default_answer`.
bool ask_dialog(const std::string& text, bool default_answer, GtkWindow* parent);
// The same question with a scrollable detail text below it.
bool ask_dialog_ext(const std::string& text, const std::string& details, bool default_answer, GtkWindow* parent);

// One line of text, starting from `text`; Enter accepts. With `hide` the characters are
// masked. The entered text on OK, otherwise the empty string.
std::string string_dialog(GtkWindow* parent, const std::string& prompt, const std::string& text, bool hide);

void text_view_set_text(GtkTextView* view, const std::string& text);

// Compares the text forms of the rows' tree paths ("0:10" sorts before "0:2"); -1 when
// either row has no path.
int gtk_tree_iter_cmp(GtkTreeIter* a, GtkTreeIter* b, GtkTreeModel* model);

}  // namespace zu_utils
