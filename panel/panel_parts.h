#pragma once

typedef struct _GtkWindow GtkWindow;

namespace zu {

class component_t;
class results_t;
class zu_main_t;
class zu_quarantine_t;

// Plugs the pages and front-ends built on the core into the main object: the journal,
// the scanner front-end, the Results and Quarantine pages and the settings window.
// Each page object is built on its component's form once start-up has loaded it.
// Called before start-up runs. GTK thread only.
void install_panel_parts(zu_main_t& app);

// The Results page, built on the form of the "Results" component at the first call, once
// start-up has loaded it; refuses re-entry from its own construction. GTK thread only.
results_t* results();

// The Quarantine page, built the same way on the "Quarantine" component.
zu_quarantine_t* quarantine();

// The component `name` once start-up has loaded its form, for a page to be built on;
// throws before that.
component_t& loaded_component(const char* name);

// The main window, to be the parent of the pages' dialogs; null while its form is not
// loaded.
GtkWindow* main_window();

}  // namespace zu
