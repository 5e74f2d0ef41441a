/*
 * Tests the shared pump from zu::do_main_iteraction_t::instance(), which handles pending GLib
 * main-loop events only while its enabled flag is set. Each test first drains the queue with
 * zu_test::pump(), queues idle callbacks that count their runs, then calls do_one or do_all and
 * checks the counts and active(). A do_all reached from an event of a running pass handles
 * nothing, which leaves later events to the outer pass.
 */
#include "common/do_main_iteraction.h"
#include "common/tests/gui_fixture.h"

#include <gtk/gtk.h>

namespace {

class DoMainIteraction : public zu_test::gui_test_t {
protected:
  void TearDown() override {
    // The instance outlives each test, so its switch is reset here for the next one.
    pump().enabled = false;
    gui_test_t::TearDown();
  }
  static zu::do_main_iteraction_t& pump() { return zu::do_main_iteraction_t::instance(); }
};

gboolean count_idle(gpointer data) {
  ++*static_cast<int*>(data);
  // FALSE removes the idle source after its first run, so each g_idle_add counts once.
  return FALSE;
}

TEST_F(DoMainIteraction, SwitchedOffHandlesNoEvent) {
  pump().enabled = false;
  zu_test::pump();
  int runs = 0;
  g_idle_add(count_idle, &runs);
  pump().do_all();
  pump().do_one();
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(pump().active());
  zu_test::pump();
  EXPECT_EQ(runs, 1);
}

struct nested_t {
  bool active_inside = false;
  int later_runs = 0;
  int later_runs_after_nested_pass = -1;
};

gboolean nested_pass(gpointer data) {
  auto* n = static_cast<nested_t*>(data);
  n->active_inside = zu::do_main_iteraction_t::instance().active();
  g_idle_add(count_idle, &n->later_runs);
  // Reached from an event of a running pass: returns at once.
  zu::do_main_iteraction_t::instance().do_all();
  n->later_runs_after_nested_pass = n->later_runs;
  return FALSE;
}

TEST_F(DoMainIteraction, SwitchedOnHandlesPendingEventsAndRefusesNesting) {
  zu_test::pump();
  pump().enabled = true;
  nested_t nested;
  g_idle_add(nested_pass, &nested);
  pump().do_all();
  EXPECT_TRUE(nested.active_inside);
  EXPECT_EQ(nested.later_runs_after_nested_pass, 0);
  EXPECT_EQ(nested.later_runs, 1);  // the outer pass handled it
  EXPECT_FALSE(pump().active());
}

TEST_F(DoMainIteraction, DoOneHandlesOneEvent) {
  zu_test::pump();
  pump().enabled = true;
  int first = 0;
  int second = 0;
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, count_idle, &first, nullptr);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE + 10, count_idle, &second, nullptr);
  pump().do_one();
  EXPECT_EQ(first + second, 1);
  pump().do_all();
  EXPECT_EQ(first + second, 2);
}

}  // namespace
