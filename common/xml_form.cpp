#include "common/xml_form.h"

#include "common/glade_xml.h"

#include <glade/glade.h>

#include <exception>

namespace zu {

namespace {

GladeXML* loaded_form(const glade_xml_t& xml) {
  try {
    return xml.get_xml_form();
  } catch (const std::exception&) {
    return nullptr;  // never loaded, or the load failed
  }
}

}  // namespace

xml_form_t::xml_form_t(const std::string& interface_file)
    : interface_file_(interface_file), xml_(new glade_xml_t()) {}

// The form goes with its object (a pop-up's form would otherwise pile up, one per
// pop-up); its widgets belong to their toplevels, which their owner destroys.
xml_form_t::~xml_form_t() {
  if (GladeXML* form = loaded_form(*xml_)) g_object_unref(form);
}

void xml_form_t::init_form() {
  GladeXML* previous = loaded_form(*xml_);
  xml_->set_xml_form(glade_xml_new(interface_file_.c_str(), nullptr, nullptr));
  if (previous != nullptr) g_object_unref(previous);
  glade_xml_signal_autoconnect(xml_->get_xml_form());
}

}  // namespace zu
