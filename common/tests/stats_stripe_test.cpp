/*
 * Checks that a stats stripe bound to a drawing area sets the area's width request each time the
 * area is drawn, from the fraction and the maximum it was given. The fixture opens a window from
 * an interface file and keeps two of its areas. drawn_width clears the request, queues a redraw
 * and pumps until a draw has set the request again, so each check reads the width of one fresh
 * draw.
 */
#include "common/stats_stripe.h"
#include "common/tests/widget_form.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

namespace {

std::string piece(const char* side, const char* set = "grey") {
  return std::string(ZU_PICTURES_DIR) + "/" + side + "_" + set + ".png";
}

class StatsStripe : public zu_test::window_test_t {
protected:
  void SetUp() override {
    window_test_t::SetUp();
    zu_test::test_window_t& block = open("stats_stripe.glade", "stats_window");
    area_ = block("checked_stripe");
    other_ = block("infected_stripe");
  }
  // The width the stripe asks for when it is drawn next.
  int drawn_width(GtkWidget* area) {
    // Clearing the request to -1 first lets the wait below tell this draw's width apart from the
    // one left by the previous case.
    gtk_widget_set_size_request(area, -1, -1);
    gtk_widget_queue_draw(area);
    int width = -1;
    EXPECT_TRUE(zu_test::wait_for([&] {
      gdk_window_process_all_updates();
      gtk_widget_get_size_request(area, &width, nullptr);
      return width != -1;
    }));
    return width;
  }
  GtkWidget* area_ = nullptr;
  GtkWidget* other_ = nullptr;
};

TEST_F(StatsStripe, LengthFollowsFractionAndMaximum) {
  zu::stats_stripe_t stripe(area_, piece("left"), piece("middle"), piece("right"));
  struct {
    const char* name;
    unsigned max;
    double fraction;
    // Worked cases: half of a maximum of 50 gives 25 middle pixels, so 3 + 25 + 6 + 3 = 37; 0.999
    // of 100 is 99.9, cut to 99, giving 111.
    int width;  // 3 + middle pixels + 6 + 3
  } const cases[] = {
      {"below zero is empty", 200, -0.5, 12}, {"above one is full", 200, 2, 212}, {"half of fifty", 50, 0.5, 37},
      {"cut, not rounded", 100, 0.999, 111},  {"no maximum", 0, 0.7, 12},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // The same stripe is reused for every case, so each case sets both the maximum and the
    // fraction again.
    stripe.set_max_size(c.max);
    stripe.set_lenght(c.fraction);
    EXPECT_EQ(drawn_width(area_), c.width);
  }
  // A second stripe on the other area, with the light pictures; only the wait inside drawn_width
  // is checked, that its area gets drawn.
  zu::stats_stripe_t light(other_, piece("left", "grey_light"), piece("middle", "grey_light"),
                           piece("right", "grey_light"));
  light.set_lenght(0.3);
  drawn_width(other_);
}

TEST_F(StatsStripe, MissingPicturesDrawNothingButKeepTheSize) {
  zu::stats_stripe_t stripe(area_, "/nonexistent/left.png", "/nonexistent/middle.png", "/nonexistent/right.png");
  stripe.set_max_size(10);
  stripe.set_lenght(1);
  EXPECT_EQ(drawn_width(area_), 3 + 16 + 3);
}

TEST_F(StatsStripe, StripeReleasedBeforeItsWidgetLeavesNothingDangling) {
  {
    zu::stats_stripe_t stripe(area_, piece("left"), piece("middle"), piece("right"));
    stripe.set_lenght(0.5);
  }
  gtk_widget_queue_draw(area_);
  // This is the 3 + 100 + 6 + 3 of the formula in the first table, with a middle of 100.
  EXPECT_EQ(drawn_width(area_), 3 + 106 + 3);
}

}  // namespace
