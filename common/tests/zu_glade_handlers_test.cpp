/*
 * Loads a test interface file with libglade and binds its signals to the handlers of
 * zu_glade_handlers by their exported names. It then checks what each handler does to the widgets:
 * an expander hiding a block, a spin button and a scale kept equal, and a toggle switching
 * sensitivity. Buttons run a file chooser and write the path into an entry. The chooser tests
 * register a when_shown handler before clicking, which records the chooser and answers it.
 */
#include "common/zu_glade_handlers.h"
#include "common/tests/gui_fixture.h"
#include "test_support/temp_dir.h"

#include <glade/glade.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using zu_test::when_shown;

// The test interface file, built as the panel builds its windows: libglade binds the
// handlers by their exported names.
class ZuGladeHandlers : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    // Collects the GLib messages raised while loading and connecting, and there must be none.
    zu_test::glib_messages_t messages;
    xml_.reset(glade_xml_new(ZU_TEST_DATA_DIR "/glade_handlers.glade", nullptr, nullptr));
    // The assertion leaves SetUp early if the file fails to load; TearDown then skips the window.
    ASSERT_NE(xml_, nullptr);
    glade_xml_signal_autoconnect(xml_.get());
    // A handler name that matches no exported function is only a warning of libglade.
    EXPECT_TRUE(messages.messages().empty()) << messages.messages().front();
    // The window is shown and pending events are processed before any test touches its widgets.
    gtk_widget_show(w("handlers_window"));
    zu_test::pump();
  }
  void TearDown() override {
    gui_test_t::TearDown();
    // xml_ is null only when SetUp stopped at the load assertion, and then there is no window to
    // destroy.
    if (xml_ != nullptr) {
      gtk_widget_destroy(w("handlers_window"));
      xml_.reset();
    }
  }
  GtkWidget* w(const char* name) {
    GtkWidget* widget = glade_xml_get_widget(xml_.get(), name);
    // A missing widget name fails the test but still returns nullptr to the caller.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  zu::gobject_ptr<GladeXML> xml_;
};

TEST_F(ZuGladeHandlers, ExpanderShowsAndHidesItsBlock) {
  GtkWidget* details = w("details");
  ASSERT_TRUE(GTK_WIDGET_VISIBLE(details));
  gtk_widget_activate(w("expander"));  // a click: the expander closes
  EXPECT_FALSE(gtk_expander_get_expanded(GTK_EXPANDER(w("expander"))));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(details));
  gtk_widget_activate(w("expander"));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(details));
}

void count_change(GtkWidget*, int* count) { ++*count; }

TEST_F(ZuGladeHandlers, SpinAndRangeStayEqualAndSettle) {
  GtkRange* scale = GTK_RANGE(w("limit_scale"));
  GtkSpinButton* spin = GTK_SPIN_BUTTON(w("limit_spin"));
  int scale_changes = 0;
  int spin_changes = 0;
  g_signal_connect(scale, "value-changed", G_CALLBACK(count_change), &scale_changes);
  g_signal_connect(spin, "value-changed", G_CALLBACK(count_change), &spin_changes);

  // Setting either widget must set the other and fire exactly one value-changed on each, so the
  // handlers must not echo the change back and forth.
  gtk_range_set_value(scale, 42);
  zu_test::pump();
  EXPECT_EQ(gtk_spin_button_get_value_as_int(spin), 42);
  EXPECT_EQ(scale_changes, 1);
  EXPECT_EQ(spin_changes, 1);

  gtk_spin_button_set_value(spin, 7);
  zu_test::pump();
  EXPECT_EQ(gtk_range_get_value(scale), 7);
  EXPECT_EQ(scale_changes, 2);
  EXPECT_EQ(spin_changes, 2);
}

TEST_F(ZuGladeHandlers, ToggleEnablesOneControlAndDisablesTheOther) {
  GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(w("use_proxy"));
  // Switching on, off and on again checks both directions and a repeat.
  for (bool on : {true, false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    gtk_toggle_button_set_active(toggle, on);
    EXPECT_EQ(bool(GTK_WIDGET_SENSITIVE(w("proxy_entry"))), on);
    EXPECT_EQ(bool(GTK_WIDGET_SENSITIVE(w("direct_label"))), !on);
  }
}

// What a chooser looks like, and how the test answers it.
struct chooser_seen_t {
  std::string title;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::vector<std::string> buttons;  // stock ids by response: cancel, 1, accept
  std::string preselected;
};

bool is_chooser(GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); }

std::string button_stock(GtkWidget* dialog, gint response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  // For a stock button the label is its stock id; a response without a button gives an empty
  // string.
  return button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

// Looks at the chooser, waits for the preselection `expect_selected` (when given), picks
// `choose` (when given) and answers with `response`.
void answer_chooser(chooser_seen_t& seen, const std::string& expect_selected, const std::string& choose,
                    gint response) {
  // seen is captured by reference and filled while the chooser is up; the other values are copied.
  when_shown(is_chooser, [&seen, expect_selected, choose, response](GtkWidget* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
    seen.action = gtk_file_chooser_get_action(chooser);
    seen.buttons = {button_stock(dialog, GTK_RESPONSE_CANCEL), button_stock(dialog, 1),
                    button_stock(dialog, GTK_RESPONSE_ACCEPT)};
    // The chooser's selection need not match at once, so the handler waits until it shows the
    // expected file.
    if (!expect_selected.empty()) zu_test::wait_for([&] { return zu_test::chosen_file(chooser) == expect_selected; });
    seen.preselected = zu_test::chosen_file(chooser);
    if (!choose.empty()) {
      gtk_file_chooser_set_filename(chooser, choose.c_str());
      zu_test::wait_for([&] { return zu_test::chosen_file(chooser) == choose; });
    }
    zu_test::screenshot(dialog, "-chooser");
    // Answering by response code lets a row use ACCEPT, CANCEL, delete-event or the custom
    // response 1.
    gtk_dialog_response(GTK_DIALOG(dialog), response);
  });
}

TEST_F(ZuGladeHandlers, EntryButtonsRunTheChooserOfTheirKind) {
  zu_test::temp_dir_t dir;
  std::ofstream(dir / "a.conf") << "x";
  std::ofstream(dir / "b.conf") << "y";
  std::filesystem::create_directory(dir / "folder");
  // The entry takes the chosen path on ACCEPT or on response 1, and keeps a.conf on CANCEL or a
  // closed window. The save chooser shows gtk-open as its accept button. The folder chooser uses
  // the open action with an extra gtk-apply button.
  struct row {
    const char* name;
    const char* button;
    const char* title;
    GtkFileChooserAction action;
    std::vector<std::string> buttons;
    std::string choose;
    gint response;
    std::string expected;
  } const rows[] = {
      {"OpenFile",
       "open_file_button",
       "Open file",
       GTK_FILE_CHOOSER_ACTION_OPEN,
       {"gtk-cancel", "", "gtk-open"},
       dir / "b.conf",
       GTK_RESPONSE_ACCEPT,
       dir / "b.conf"},
      {"OpenFileCancelled",
       "open_file_button",
       "Open file",
       GTK_FILE_CHOOSER_ACTION_OPEN,
       {"gtk-cancel", "", "gtk-open"},
       dir / "b.conf",
       GTK_RESPONSE_CANCEL,
       dir / "a.conf"},
      {"SaveFile",
       "save_file_button",
       "Save file",
       GTK_FILE_CHOOSER_ACTION_SAVE,
       {"gtk-cancel", "", "gtk-open"},
       dir / "b.conf",
       GTK_RESPONSE_ACCEPT,
       dir / "b.conf"},
      {"FolderByApply",
       "select_folder_button",
       "Open directory",
       GTK_FILE_CHOOSER_ACTION_OPEN,
       {"gtk-cancel", "gtk-apply", "gtk-open"},
       dir / "folder",
       1,
       dir / "folder"},
      {"FolderByOpen",
       "select_folder_button",
       "Open directory",
       GTK_FILE_CHOOSER_ACTION_OPEN,
       {"gtk-cancel", "gtk-apply", "gtk-open"},
       dir / "b.conf",
       GTK_RESPONSE_ACCEPT,
       dir / "b.conf"},
      {"CreateFolderCancelled",
       "create_folder_button",
       "Create directory",
       GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER,
       {"gtk-cancel", "", "gtk-open"},
       "",
       GTK_RESPONSE_DELETE_EVENT,
       dir / "a.conf"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    GtkEntry* entry = GTK_ENTRY(w("path_entry"));
    // Every row starts with a.conf in the entry, the path the open choosers must preselect.
    gtk_entry_set_text(entry, (dir / "a.conf").c_str());
    chooser_seen_t seen;
    // The open kinds select the entry's path; the others propose it as the name.
    bool const selects = r.action == GTK_FILE_CHOOSER_ACTION_OPEN;
    answer_chooser(seen, selects ? dir / "a.conf" : "", r.choose, r.response);
    gtk_button_clicked(GTK_BUTTON(w(r.button)));
    EXPECT_EQ(seen.title, r.title);
    EXPECT_EQ(seen.action, r.action);
    EXPECT_EQ(seen.buttons, r.buttons);
    if (selects) {
      EXPECT_EQ(seen.preselected, dir / "a.conf");
    }
    EXPECT_EQ(std::string(gtk_entry_get_text(entry)), r.expected);
  }
}

TEST_F(ZuGladeHandlers, ChooserWithoutInitialPathAndUnknownKind) {
  chooser_seen_t seen;
  // An open chooser with nothing selected refuses Open, so the test closes it.
  answer_chooser(seen, "", "", GTK_RESPONSE_DELETE_EVENT);
  // With an empty start path the open chooser shows nothing selected, and closing it leaves the
  // result empty.
  EXPECT_EQ(zu_gtk_choose_path("", zu_gtk_open_file), "");
  EXPECT_EQ(seen.preselected, "");

  answer_chooser(seen, "", "", GTK_RESPONSE_CANCEL);
  // The unknown kind 7 still opens a chooser, titled "Choose path", and Cancel returns the start
  // path.
  EXPECT_EQ(zu_gtk_choose_path("/tmp", 7), "/tmp");
  EXPECT_EQ(seen.title, "Choose path");
}

}  // namespace
