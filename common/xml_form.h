#pragma once

#include "common/glib_ptr.h"

#include <memory>
#include <string>

typedef struct _GladeXML GladeXML;

namespace zu {

class glade_xml_t;

// The base of every window object built from an interface file: it keeps the file's
// path and, once init_form() ran, the loaded form with its handlers bound by name to
// the program's exported functions. GTK thread only.
class xml_form_t {
public:
  explicit xml_form_t(const std::string& interface_file);
  virtual ~xml_form_t();
  xml_form_t(const xml_form_t&) = delete;
  xml_form_t& operator=(const xml_form_t&) = delete;

  // Loads the file and connects its handlers. A file that cannot be loaded leaves the
  // form empty and throws zu_error_t "xml_form is NULL".
  virtual void init_form();

  glade_xml_t* xml() const { return xml_.get(); }
  const std::string& interface_file() const { return interface_file_; }

private:
  std::string interface_file_;
  gobject_ptr<GladeXML> form_;  // before xml_, which borrows it
  std::unique_ptr<glade_xml_t> xml_;
};

}  // namespace zu
