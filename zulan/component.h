#pragma once

#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace zu {

class glade_xml_t;
class xml_form_t;

// The description of one of the panel's further windows: its interface file, the
// name of its top window there, its name in the main object, and whether its
// content is shown inside the main window.
class component_resources_t {
public:
  component_resources_t(const char* interface_file, const char* window, const std::string& name, bool embedded)
      : interface_file(interface_file), window(window), name(name), embedded(embedded) {}

  std::string interface_file;
  std::string window;
  std::string name;
  bool embedded;
};

// One further window loaded from its interface file. An embedded component's
// content is moved into the main window by the main object; the others stay
// windows of their own, hidden (not destroyed) when closed. GTK thread only.
class component_t {
public:
  explicit component_t(const component_resources_t& description);
  virtual ~component_t();
  component_t(const component_t&) = delete;
  component_t& operator=(const component_t&) = delete;

  // Loads the form and finds the window and its only child; throws when the file
  // cannot be loaded or lacks the window.
  void init_form();
  void show();
  void hide();

  GtkWidget* get_widget(const char* name) const;
  // Throws std::logic_error while the component is not initialised.
  GtkWidget* get_main_widget() const;
  GtkWindow* get_window() const { return window_; }
  std::shared_ptr<xml_form_t> xml_form() const { return form_; }
  glade_xml_t* xml() const;
  bool is_built() const { return embedded_; }
  bool inited() const { return inited_; }

private:
  std::shared_ptr<xml_form_t> form_;
  std::string window_name_;
  GtkWindow* window_ = nullptr;
  GtkWidget* main_widget_ = nullptr;
  bool embedded_;
  bool inited_ = false;
};

}  // namespace zu
