#pragma once

typedef struct _GladeXML GladeXML;
typedef struct _GtkWidget GtkWidget;

namespace zu {

// One loaded interface file and checked lookup of its widgets by name. The form is
// borrowed: forms live as long as the process, so nothing here refs or unrefs it.
// GTK thread only.
class glade_xml_t {
public:
  explicit glade_xml_t(GladeXML* form = nullptr) : xml_form(form) {}

  // A failed load passes null, which leaves the object empty.
  void set_xml_form(GladeXML* form) { xml_form = form; }
  // Throws zu_error_t "xml_form is NULL" while no form is set.
  GladeXML* get_xml_form() const;

  // The form's widget of that name. Any failure, a missing form included, becomes a
  // zu_error_t "widget <name> <reason>", so the log names the widget that was wanted.
  GtkWidget* get_widget(const char* name) const;
  GtkWidget* get(const char* name) const { return get_widget(name); }

private:
  GladeXML* xml_form;
};

}  // namespace zu
