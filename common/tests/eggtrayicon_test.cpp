#include "common/eggtrayicon.h"
#include "common/tests/gui_fixture.h"
#include "common/tests/tray_manager_double.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
// Only the predefined atom numbers: Xlib's other headers define macros that clash
// with gtest.
typedef unsigned long Atom;
#include <X11/Xatom.h>

#include <ctime>
#include <memory>
#include <regex>
#include <string>

namespace {

class EggTrayIcon : public zu_test::gui_test_t {
protected:
  void TearDown() override {
    gui_test_t::TearDown();
    if (icon_ != nullptr) gtk_widget_destroy(GTK_WIDGET(icon_));
    EXPECT_EQ(icon_, nullptr);
  }
  // A tray icon as the tray builds it: an event box with a picture, shown.
  void show_icon() {
    icon_ = egg_tray_icon_new("TrayIcon");
    // Cleared when the icon is finalized: a test sees at once if a tray's death took it.
    g_object_add_weak_pointer(G_OBJECT(icon_), reinterpret_cast<gpointer*>(&icon_));
    box_ = gtk_event_box_new();
    label_ = gtk_label_new("Z");
    gtk_container_add(GTK_CONTAINER(box_), label_);
    gtk_container_add(GTK_CONTAINER(icon_), box_);
    gtk_widget_show_all(GTK_WIDGET(icon_));
    zu_test::pump();
  }
  unsigned long plug() const { return gtk_plug_get_id(GTK_PLUG(icon_)); }
  bool embedded() const { return gtk_plug_get_embedded(GTK_PLUG(icon_)) != FALSE; }

  ::EggTrayIcon* icon_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* label_ = nullptr;
};

void count_notify(GObject*, GParamSpec*, int* count) { ++*count; }

TEST_F(EggTrayIcon, WaitsWithoutAManagerAndDocksWhenOneAnnouncesItself) {
  zu_test::glib_messages_t messages;
  show_icon();
  EXPECT_TRUE(GTK_WIDGET_REALIZED(icon_));
  EXPECT_TRUE(messages.messages().empty()) << messages.messages().front();
  zu_test::tray_manager_double_t tray;
  ASSERT_TRUE(tray.wait_docked(plug()));
  EXPECT_EQ(icon_->manager_window, tray.manager_window());
  EXPECT_TRUE(zu_test::wait_for([&] { return embedded(); }));
  EXPECT_TRUE(messages.messages().empty()) << messages.messages().front();
}

TEST_F(EggTrayIcon, DocksAgainWhenTheManagerIsKilledAndAnotherStarts) {
  auto first = std::make_unique<zu_test::tray_manager_double_t>();
  show_icon();
  ASSERT_TRUE(first->wait_docked(plug()));
  unsigned long const killed = first->manager_window();
  first.reset();
  ASSERT_TRUE(zu_test::wait_for([&] { return icon_ == nullptr || icon_->manager_window != killed; }));
  ASSERT_NE(icon_, nullptr) << "the icon went with the tray";
  zu_test::tray_manager_double_t second;
  ASSERT_TRUE(second.wait_docked(plug()));
  EXPECT_EQ(icon_->manager_window, second.manager_window());
  EXPECT_TRUE(zu_test::wait_for([&] { return embedded(); }));
}

TEST_F(EggTrayIcon, FollowsThePublishedOrientationOnlyWhenItChanges) {
  zu_test::tray_manager_double_t tray;
  show_icon();
  ASSERT_TRUE(tray.wait_docked(plug()));
  int notified = 0;
  g_signal_connect(icon_, "notify::orientation", G_CALLBACK(count_notify), &notified);
  auto orientation = [&] {
    GtkOrientation o = GTK_ORIENTATION_HORIZONTAL;
    g_object_get(icon_, "orientation", &o, nullptr);
    return o;
  };
  EXPECT_EQ(orientation(), GTK_ORIENTATION_HORIZONTAL);

  tray.publish_orientation(1, XA_CARDINAL);
  ASSERT_TRUE(zu_test::wait_for([&] { return notified == 1; }));
  EXPECT_EQ(orientation(), GTK_ORIENTATION_VERTICAL);

  // Neither the same value again, nor a value of another type, nor an empty property
  // changes anything; the horizontal value after them is the marker that all of them
  // were read.
  tray.publish_orientation(1, XA_CARDINAL);
  tray.publish_orientation(0, XA_ATOM);
  tray.publish_empty_orientation();
  tray.publish_orientation(0, XA_CARDINAL);
  ASSERT_TRUE(zu_test::wait_for([&] { return orientation() == GTK_ORIENTATION_HORIZONTAL; }));
  zu_test::pump();
  EXPECT_EQ(notified, 2);
}

TEST_F(EggTrayIcon, TypeNameIsTheStampOfItsRegistration) {
  std::time_t const before = std::time(nullptr);
  std::string const name = g_type_name(egg_tray_icon_get_type());
  std::smatch match;
  ASSERT_TRUE(std::regex_match(name, match, std::regex("EggTrayIcon([0-9]+)"))) << name;
  EXPECT_LE(std::stol(match[1]), long(before));
  EXPECT_TRUE(g_type_is_a(egg_tray_icon_get_type(), GTK_TYPE_PLUG));
  EXPECT_EQ(g_type_from_name(name.c_str()), egg_tray_icon_get_type());
}

TEST_F(EggTrayIcon, ChildrenWithAWindowPaintWithTheTrayBackground) {
  show_icon();
  EXPECT_TRUE(GTK_WIDGET_APP_PAINTABLE(icon_));
  EXPECT_TRUE(GTK_WIDGET_APP_PAINTABLE(box_));
  EXPECT_FALSE(GTK_WIDGET_DOUBLE_BUFFERED(box_));
  EXPECT_FALSE(GTK_WIDGET_APP_PAINTABLE(label_));  // no window of its own: left alone
  // A new style sets the parent-relative background again and keeps the flags.
  gtk_widget_set_style(box_, gtk_style_new());
  zu_test::pump();
  EXPECT_TRUE(GTK_WIDGET_APP_PAINTABLE(box_));
}

TEST_F(EggTrayIcon, OrientationIsTheOnlyPropertyAndReadOnly) {
  GParamSpec* spec =
      g_object_class_find_property(G_OBJECT_CLASS(g_type_class_peek(egg_tray_icon_get_type())), "orientation");
  if (spec == nullptr) {
    show_icon();
    spec = g_object_class_find_property(G_OBJECT_GET_CLASS(icon_), "orientation");
  }
  ASSERT_NE(spec, nullptr);
  EXPECT_TRUE(spec->flags & G_PARAM_READABLE);
  EXPECT_FALSE(spec->flags & G_PARAM_WRITABLE);
  EXPECT_STREQ(g_param_spec_get_nick(spec), "Orientation");
  EXPECT_STREQ(g_param_spec_get_blurb(spec), "Orientation of the tray icon.");
}

}  // namespace
