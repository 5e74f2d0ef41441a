// The main object's window side: the main form, the components and the tray's
// state. GTK thread only.
#include "zulan/zu_main.h"

#include "common/glade_xml.h"
#include "common/guarded.h"
#include "common/xml_form.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_pictures.h"
#include "common/zu_translate.h"
#include "ravlo_config.h"
#include "zulan/component.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"

#include <boost/make_shared.hpp>
#include <gtk/gtk.h>
#include <libintl.h>

#include <ctime>
#include <exception>

namespace zu {

// Made lazily from the installed data directory. Any earlier xml() call goes through here and
// fixes the default file, after which use_main_form throws.
xml_form_t& zu_main_t::main_form() {
  if (!main_form_) main_form_ = boost::make_shared<xml_form_t>(RAVLO_DATADIR "/zu_window.glade");
  return *main_form_;
}

void zu_main_t::use_main_form(const std::string& interface_file) {
  if (main_form_) throw zu_error_t("", "the main form is already made");
  main_form_ = boost::make_shared<xml_form_t>(interface_file);
}

glade_xml_t* zu_main_t::xml() { return main_form().xml(); }

void zu_main_t::init_form() { main_form().init_form(); }

void zu_main_t::show() {
  // The window is looked up once and cached for show and hide; present looks it up on each call.
  if (window_ == nullptr) window_ = xml()->get("window1");
  gtk_widget_show(window_);
}

void zu_main_t::hide() {
  if (window_ == nullptr) window_ = xml()->get("window1");
  gtk_widget_hide(window_);
}

void zu_main_t::present() {
  GtkWidget* window = xml()->get("window1");
  gtk_window_present_with_time(GTK_WINDOW(window), static_cast<guint32>(std::time(nullptr) + 1));
}

void zu_main_t::wait() { gtk_main(); }

void zu_main_t::update_tray() {
  const bool ok = tray_status_.all_ok();
  // All ok shows the normal icon with the project name. Otherwise the warning icon shows with
  // "Virus databases are out of date".
  alerts().set_tray(ok ? zu_pictures::tray_icon() : zu_pictures::tray_warning_icon(),
                    ok ? project_name() : tray_status_.get_str());
}

void zu_main_t::add_component(const component_resources_t& description) {
  // A second component of the same name replaces the first. Initialisation runs at once, so adding
  // can throw.
  components_[description.name] = boost::make_shared<component_t>(description);
  init_component(description.name);
}

component_t* zu_main_t::component(const std::string& name) const {
  auto found = components_.find(name);
  return found == components_.end() ? nullptr : found->second.get();
}

void zu_main_t::init_component(const std::string& name) {
  log_at(level_debug, "** initializing ** " + name);
  component_t* part = component(name);
  if (part == nullptr) throw zu_error_t("", gettext("no such component: '") + name + "'");
  guarded("component/load", [part] { part->init_form(); });
  try {
    GtkWidget* container = xml()->get("comp_container");
    // Only a built component is moved into the main window's container. Without the container it
    // stays where its form put it.
    if (part->is_built() && container != nullptr) gtk_widget_reparent(part->get_main_widget(), container);
    part->hide();
  } catch (const std::exception& e) {
    // On failure the component's own window is hidden so no stray top-level remains, and the
    // message is passed on as zu_error_t.
    if (part->get_window() != nullptr) gtk_widget_hide(GTK_WIDGET(part->get_window()));
    throw zu_error_t("", e.what());
  }
  // The composition hears only of components that reached inited, so one whose load failed is not
  // announced.
  if (part->inited()) composition().component_ready(name);
}

void zu_main_t::switch_component(const std::string& name) {
  try {
    component_t* part = component(name);
    if (part == nullptr) throw zu_error_t("", gettext("no such component: '") + name + "'");
    // Components are initialised on their first switch. Throws from here are caught below and
    // logged, which is how switch_component never throws.
    if (!part->inited()) init_component(name);
    // The others are hidden only when the target is built, so a component without a built form is
    // shown over the current view.
    if (part->is_built()) hide_all_components();
    part->show();
  } catch (const std::exception& e) {
    log_at(level_error, gettext("cannot load component :") + std::string(e.what()));
  }
}

void zu_main_t::hide_all_components() {
  for (auto& entry : components_)
    if (entry.second->is_built()) entry.second->hide();
  // The control panel box is hidden too; switch_on_main is what shows it again.
  gtk_widget_hide(xml()->get("control_panel_box"));
}

void zu_main_t::switch_on_main() {
  hide_all_components();
  // The panel is refreshed before its box is shown, and its toggle button is set active to match.
  zu_panel()->update();
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(xml()->get("togglebutton1")), TRUE);
  gtk_widget_show(xml()->get("control_panel_box"));
}

}  // namespace zu
