/*
 * Loads the Journal page's glade form as the panel does and stands in for journal_peers_if with a
 * recorder wired to the fixture's public fields: the answers are read from notify_on, show_flag
 * and notify_timeout at the moment of each call, and every sound, status line and page request is
 * appended to sounds, status and journal_pages. Each recorder holds a reference to the fixture, so
 * a journal or pop-up built on peers() must not outlive the test.
 */
#pragma once

#include "common/glade_xml.h"
#include "common/tests/gui_fixture.h"
#include "common/xml_form.h"
#include "journal/journal_peers.h"

#include <boost/shared_ptr.hpp>

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zu_test {

// The Journal page's form loaded as the panel loads it, with the journal's peers
// played by a recorder whose answers the test sets.
class journal_gui_test_t : public gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    form_.reset(new zu::xml_form_t(glade_file("journal_window.glade")));
    form_->init_form();
  }

  // Runs the base teardown first, then destroys the form's two top-level windows while form_ still
  // holds the form that names them.
  void TearDown() override {
    gui_test_t::TearDown();
    for (char const* name : {"window1", "notify_window"}) gtk_widget_destroy(w(name));
  }

  // The recorder, to hand to a journal or a pop-up under test.
  boost::shared_ptr<zu::journal_peers_if> peers() {
    // Each call makes a new recorder, but all of them write into the same fixture fields, so
    // several copies share one record.
    return boost::shared_ptr<zu::journal_peers_if>(new fake_peers_t(*this));
  }

  GtkWidget* w(const char* name) const { return form_->xml()->get(name); }
  const zu::glade_xml_t* xml() const { return form_->xml(); }

  std::string label_text(const char* name) const { return gtk_label_get_text(GTK_LABEL(w(name))); }
  std::string popup_text() const { return zu_test::view_text(GTK_TEXT_VIEW(w("notify_view"))); }
  bool popup_visible() const { return GTK_WIDGET_VISIBLE(w("notify_window")); }

  // Defaults: pop-ups enabled, every kind shown, a 30-second timeout; a test changes them before
  // the call it wants to steer.
  bool notify_on = true;
  bool show_flag = true;
  int notify_timeout = 30;
  std::vector<int> sounds;
  std::vector<std::string> status;
  int journal_pages = 0;

private:
  // Answers are read at call time, not when the recorder is made, so a field changed after the
  // journal is built still takes effect.
  class fake_peers_t : public zu::journal_peers_if {
  public:
    explicit fake_peers_t(journal_gui_test_t& test) : test_(test) {}
    bool notify_enabled() override { return test_.notify_on; }
    int notify_timeout() override { return test_.notify_timeout; }
    bool shows_popup(zu::notify::notify_id) override { return test_.show_flag; }
    void play_sound(zu::notify::notify_id kind) override { test_.sounds.push_back(kind); }
    void set_status_text(const std::string& text) override { test_.status.push_back(text); }
    void show_journal_page() override { ++test_.journal_pages; }

  private:
    journal_gui_test_t& test_;
  };

  std::unique_ptr<zu::xml_form_t> form_;
};

}  // namespace zu_test
