/*
 * Loads one of the panel's further windows from its interface file, then shows or hides it.
 * init_form must run before the window and its child are known. Until then show and hide do
 * nothing, since both pointers stay null.
 */
#include "zulan/component.h"

#include "common/glade_xml.h"
#include "common/xml_form.h"
#include "common/zu_check_ptr.h"

#include <gtk/gtk.h>

namespace zu {

component_t::component_t(const component_resources_t& description)
    : form_(std::make_shared<xml_form_t>(description.interface_file)),
      window_name_(description.window),
      embedded_(description.embedded) {}

component_t::~component_t() = default;

void component_t::init_form() {
  form_->init_form();
  GtkWidget* window = form_->xml()->get(window_name_.c_str());
  window_ = GTK_WINDOW(window);
  // The child is taken through GTK_BIN, so the named window must be a container holding one child.
  main_widget_ = gtk_bin_get_child(GTK_BIN(window));
  // Closing the window from the window manager only hides it: the component
  // stays for the next time it is shown.
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  inited_ = true;
}

void component_t::show() {
  // An embedded component is never presented as a window of its own, since its content lives in
  // the main window. Only its child is shown.
  if (!embedded_ && window_ != nullptr) gtk_window_present(window_);
  if (main_widget_ != nullptr) gtk_widget_show(main_widget_);
}

void component_t::hide() {
  if (window_ != nullptr) gtk_widget_hide(GTK_WIDGET(window_));
  // The child is hidden too, so an embedded component's content also disappears from the main
  // window.
  if (main_widget_ != nullptr) gtk_widget_hide(main_widget_);
}

GtkWidget* component_t::get_widget(const char* name) const { return form_->xml()->get(name); }

GtkWidget* component_t::get_main_widget() const {
  // A null main widget is reported with this line, this file and the field's name.
  return zu_utils::check_ptr(main_widget_, __LINE__, __FILE__, "m_main_widget");
}

glade_xml_t* component_t::xml() const { return form_->xml(); }

}  // namespace zu
