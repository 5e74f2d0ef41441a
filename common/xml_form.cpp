#include "common/xml_form.h"

#include "common/glade_xml.h"

#include <glade/glade.h>

#include <utility>

namespace zu {

xml_form_t::xml_form_t(const std::string& interface_file) : interface_file_(interface_file), xml_(new glade_xml_t()) {}

// The form goes with its object (a pop-up's form would otherwise pile up, one per
// pop-up); its widgets belong to their toplevels, which their owner destroys.
xml_form_t::~xml_form_t() = default;

void xml_form_t::init_form() {
  gobject_ptr<GladeXML> loaded(glade_xml_new(interface_file_.c_str(), nullptr, nullptr));
  xml_->set_xml_form(loaded.get());
  form_ = std::move(loaded);
  glade_xml_signal_autoconnect(xml_->get_xml_form());
}

}  // namespace zu
