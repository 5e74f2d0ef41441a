#pragma once

#include "common/glade_xml.h"
#include "common/tests/gui_fixture.h"
#include "common/xml_form.h"

#include <gtk/gtk.h>

#include <memory>

namespace zu_test {

// The Quarantine page's interface file loaded as the panel loads it, for the page's tests.
class quarantine_form_test_t : public gui_test_t {
protected:
  // Loads the form and shows its window.
  void load_form() {
    form_.reset(new zu::xml_form_t(glade_file("quarantine_window.glade")));
    form_->init_form();
    gtk_widget_show(w("window1"));
    pump();
  }
  // Destroys the window and the pop-up menu, the form's two toplevels.
  void close_form() {
    gtk_widget_destroy(w("window1"));
    gtk_widget_destroy(w("popup_menu"));
  }

  GtkWidget* w(const char* name) const { return form_->xml()->get(name); }

  std::unique_ptr<zu::xml_form_t> form_;
};

}  // namespace zu_test
