#pragma once

namespace zu {

class sc_panel_t;
class sc_results_t;
class zu_main_t;

// The scanner page and its scan results page, each built once on the "Scanner Panel"
// form (start-up loads it first) and kept for the program's life. GTK thread only;
// each throws zu_error_t while the form is not loaded.
sc_results_t* sc_results();
sc_panel_t* sc_panel();

// Routes the scanner front-end's results to the scan results page, the Results page,
// the journal with its sound and, in automatic mode, the file actions; registers the
// scan results page with the main object. Called before start-up runs.
void install_scan_parts(zu_main_t& app);

}  // namespace zu
