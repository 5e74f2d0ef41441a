/*
 * Drives the sounds table through its GTK widgets and through get and set. It checks the item
 * strings "sound:notify:kind:file", the map of sounds to play, the two master check buttons and
 * the file box. Each test builds a fresh form and a fresh fake peers object, so no state carries
 * over between tests.
 */
#include "settings/sounds_view.h"

#include "common/tests/gui_fixture.h"
#include "settings/tests/settings_fixture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

using items_t = std::vector<std::string>;

class SoundsView : public zu_test::gui_test_t {
protected:
  // The view is built after the base fixture's setup, on the form's widgets and on the shared fake
  // peers, which record played files and answer file choosers.
  void SetUp() override {
    gui_test_t::SetUp();
    sounds.reset(new zu::sounds_view_t(
        GTK_TREE_VIEW(form.get("sounds_treeview")), GTK_COMBO_BOX_ENTRY(form.get("sounds_comboboxentry")),
        GTK_TOGGLE_BUTTON(form.get("play_sound_checkbutton")), GTK_TOGGLE_BUTTON(form.get("show_notifies_checkbutton")),
        GTK_BUTTON(form.get("sounds_button")), GTK_BUTTON(form.get("sounds_open_button")), peers));
  }
  GtkToggleButton* master(const char* name) const { return GTK_TOGGLE_BUTTON(form.get(name)); }
  GtkTreeView* view() const { return GTK_TREE_VIEW(form.get("sounds_treeview")); }
  std::string entry_text() const {
    return gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(form.get("sounds_comboboxentry")))));
  }

  settings_test::form_t form;
  boost::shared_ptr<settings_test::fake_settings_peers_t> peers{new settings_test::fake_settings_peers_t};
  std::unique_ptr<zu::sounds_view_t> sounds;
};

TEST_F(SoundsView, FreshTableGivesEightEmptyItems) {
  // Before any set, each of the eight rows reads as both flags off, its row index as kind and no
  // file, and the map already has one entry per row.
  EXPECT_EQ((items_t{"0:0:0:", "0:0:1:", "0:0:2:", "0:0:3:", "0:0:4:", "0:0:5:", "0:0:6:", "0:0:7:"}), sounds->get());
  EXPECT_EQ(8u, sounds->get_sounds_map().size());
}

TEST_F(SoundsView, SetFillsRowsAndTheMapOfTheGivenKinds) {
  // The first item's file keeps its own colon, so only the first three colons split fields. Of the
  // two kind-0 items the later one wins, and "junk" and kind 42 add nothing, leaving the map with
  // kinds 0 and 2.
  sounds->set({"1:1:2:/snd/a:b.wav", "0:1:0:/snd/quiet.wav", "1:0:0:/snd/last.wav", "junk", "1:1:42:/x"});
  zu::notify::notify_map_t const& map = sounds->get_sounds_map();
  ASSERT_EQ(2u, map.size());
  EXPECT_EQ("/snd/a:b.wav", map.at(zu::notify::threats_detected).get<0>());
  items_t const items = sounds->get();
  EXPECT_EQ("1:1:2:/snd/a:b.wav", items[2]);
  EXPECT_EQ("1:0:0:/snd/last.wav", items[0]);
  EXPECT_EQ(8u, sounds->get_sounds_map().size());
}

TEST_F(SoundsView, SoundFlagOffKeepsTheFileButPlaysNothing) {
  sounds->set({"0:1:3:/snd/b.wav"});
  // With the sound flag at 0, the map's file for kind 3 is empty while the row still carries the
  // path.
  EXPECT_EQ("", sounds->get_sounds_map().at(zu::notify::check_failed).get<0>());
  EXPECT_EQ("0:1:3:/snd/b.wav", sounds->get()[3]);
}

TEST_F(SoundsView, MasterFollowsTheColumnAndRewritesIt) {
  // Toggling row 1's Notify cell in the all-off table leaves exactly one row on, so the master
  // shows a mix: inactive and inconsistent.
  zu_test::toggle_cell(view(), 1, "1");  // the Notify column
  EXPECT_FALSE(gtk_toggle_button_get_active(master("show_notifies_checkbutton")));
  EXPECT_TRUE(gtk_toggle_button_get_inconsistent(master("show_notifies_checkbutton")));
  EXPECT_EQ("0:1:1:", sounds->get()[1]);
  // Clicking the mixed master makes it active and writes notify 1 into every row; the play master
  // likewise sets every sound flag.
  gtk_button_clicked(GTK_BUTTON(master("show_notifies_checkbutton")));
  EXPECT_TRUE(gtk_toggle_button_get_active(master("show_notifies_checkbutton")));
  EXPECT_FALSE(gtk_toggle_button_get_inconsistent(master("show_notifies_checkbutton")));
  for (std::string const& item : sounds->get()) EXPECT_EQ("0:1:", item.substr(0, 4));
  gtk_toggle_button_set_active(master("play_sound_checkbutton"), TRUE);
  for (std::string const& item : sounds->get()) EXPECT_EQ("1:1:", item.substr(0, 4));
}

TEST_F(SoundsView, FileBoxEditsTheSelectedRowOnly) {
  int changes = 0;
  sounds->changed_signal.connect([&changes] { ++changes; });
  // The fake chooser gives a path only for kind 0. The Open button with no row selected fills the
  // entry but writes no row.
  peers->chooser = [](const std::string&, int kind) {
    return kind == 0 ? std::string("/snd/chosen.wav") : std::string();
  };
  gtk_button_clicked(GTK_BUTTON(form.get("sounds_open_button")));
  EXPECT_EQ("/snd/chosen.wav", entry_text());
  for (std::string const& item : sounds->get()) EXPECT_EQ(std::string::npos, item.find("chosen"));
  // Once row 4 is selected, typing in the entry rewrites that row alone and emits changed.
  zu_test::select_row(view(), 4);
  gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(form.get("sounds_comboboxentry")))), "/snd/typed.wav");
  EXPECT_EQ("0:0:4:/snd/typed.wav", sounds->get()[4]);
  EXPECT_GE(changes, 2);
  peers->played.clear();
  // The play button hands the entry's file to the peers, which record it.
  gtk_button_clicked(GTK_BUTTON(form.get("sounds_button")));
  EXPECT_EQ(std::vector<std::string>{"/snd/typed.wav"}, peers->played);
  // Selecting another row shows its file without writing anything back.
  zu_test::select_row(view(), 2);
  EXPECT_EQ("", entry_text());
  EXPECT_EQ("0:0:4:/snd/typed.wav", sounds->get()[4]);
}

}  // namespace
