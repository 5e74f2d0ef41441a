#pragma once

#include "common/glade_xml.h"
#include "common/tests/gui_fixture.h"
#include "common/xml_form.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace zu_test {

// A window of an interface file, loaded as the panel loads its windows (handlers bound
// by name) and shown; destroyed at the end.
class test_window_t {
public:
  test_window_t(const std::string& file, const char* window) : form_(glade_file(file)) {
    form_.init_form();
    window_ = form_.xml()->get(window);
    gtk_widget_show(window_);
    pump();
  }
  ~test_window_t() { gtk_widget_destroy(window_); }
  test_window_t(const test_window_t&) = delete;
  test_window_t& operator=(const test_window_t&) = delete;

  GtkWidget* operator()(const char* name) const { return form_.xml()->get(name); }
  GtkWidget* window() const { return window_; }

private:
  zu::xml_form_t form_;
  GtkWidget* window_;
};

// GUI tests that show a window: the screenshot is taken while it is still there.
class window_test_t : public gui_test_t {
protected:
  void TearDown() override {
    gui_test_t::TearDown();
    window_.reset();
  }
  test_window_t& open(const std::string& file, const char* window) {
    window_.reset(new test_window_t(file, window));
    return *window_;
  }
  std::unique_ptr<test_window_t> window_;
};

}  // namespace zu_test
