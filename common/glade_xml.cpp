/*
 * Gives checked access to an interface form it does not own: an absent form or widget becomes a
 * zu_error_t, and get_widget rewraps every failure with the widget's name.
 */
#include "common/glade_xml.h"

#include "common/zu_error.h"
#include "common/zu_sync.h"

#include <glade/glade.h>
#include <libintl.h>

#include <cassert>
#include <exception>
#include <string>

namespace zu {

GladeXML* glade_xml_t::get_xml_form() const {
  if (xml_form == nullptr) throw zu_error_t("", "xml_form is NULL");
  return xml_form;
}

GtkWidget* glade_xml_t::get_widget(const char* name) const {
  assert(name != nullptr);
  check_gtk_thread("glade_xml_t::get_widget");
  try {
    // get_xml_form throws inside the try, so a missing form also reaches the catch below and gets
    // the widget's name.
    GtkWidget* widget = glade_xml_get_widget(get_xml_form(), name);
    if (widget == nullptr) throw zu_error_t("", std::string(gettext("cannot find widget")) + " '" + name + "'");
    return widget;
  } catch (const std::exception& e) {
    throw zu_error_t("", std::string("widget ") + name + " " + e.what());
  }
}

}  // namespace zu
