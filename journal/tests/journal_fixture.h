#pragma once

#include "common/glade_xml.h"
#include "common/tests/gui_fixture.h"
#include "common/xml_form.h"
#include "journal/journal_outlets.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zu_test {

// The Journal page's form loaded as the panel loads it, with the journal's outlets
// played by recorders whose answers the test sets.
class journal_gui_test_t : public gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    form_.reset(new zu::xml_form_t(glade_file("journal_window.glade")));
    form_->init_form();
    zu::journal_outlets_t& outlets = zu::journal_outlets();
    outlets.notify_enabled = [this] { return notify_on; };
    outlets.notify_timeout = [this] { return notify_timeout; };
    outlets.shows_popup = [this](zu::notify::notify_id) { return show_flag; };
    outlets.play_sound = [this](zu::notify::notify_id kind) { sounds.push_back(kind); };
    outlets.set_status_text = [this](const std::string& text) { status.push_back(text); };
    outlets.show_journal_page = [this] { ++journal_pages; };
  }

  void TearDown() override {
    gui_test_t::TearDown();
    zu::journal_outlets() = zu::journal_outlets_t();
    for (char const* name : {"window1", "notify_window"}) gtk_widget_destroy(w(name));
  }

  GtkWidget* w(const char* name) const { return form_->xml()->get(name); }
  const zu::glade_xml_t* xml() const { return form_->xml(); }

  std::string label_text(const char* name) const { return gtk_label_get_text(GTK_LABEL(w(name))); }
  std::string popup_text() const { return zu_test::view_text(GTK_TEXT_VIEW(w("notify_view"))); }
  bool popup_visible() const { return GTK_WIDGET_VISIBLE(w("notify_window")); }

  bool notify_on = true;
  bool show_flag = true;
  int notify_timeout = 30;
  std::vector<int> sounds;
  std::vector<std::string> status;
  int journal_pages = 0;

private:
  std::unique_ptr<zu::xml_form_t> form_;
};

}  // namespace zu_test
