/*
 * Unit tests, without GTK, for jr_messages_t, the pop-up's message history paged by prev and next
 * around a current message, and for the free helpers auto_hide_due, is_click and popup_text with
 * its popup_text_limit. Table-driven rows trace the inputs that decide each case.
 */
#include "journal/jr_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Needs at least one message, since current() is read before has_next; stepping back size() times
// reaches the first from any position because prev stops there.
std::vector<std::string> texts_of(zu::jr_messages_t& messages) {
  // Walks from the first message to the last through the paging operations.
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < messages.size(); ++i) messages.prev();
  for (;;) {
    texts.push_back(messages.current().text);
    if (!messages.has_next()) break;
    messages.next();
  }
  return texts;
}

TEST(JrMessages, DropsOnlyAnImmediateRepeat) {
  struct row {
    char const* name;
    std::vector<std::string> added;
    std::vector<std::string> kept;
  } const rows[] = {
      {"repeat", {"A", "A"}, {"A"}},
      {"repeat after another", {"A", "B", "A"}, {"A", "B", "A"}},
      {"repeat of another type", {"A", "A", "B"}, {"A", "B"}},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    zu::jr_messages_t messages;
    int type = 0;
    // Types alternate 0, 1, 0, so the third row shows a repeat is dropped even when its type
    // differs; only the text directly before counts.
    for (auto const& text : r.added) messages.add(type++ % 2, text, 0);
    EXPECT_EQ(texts_of(messages), r.kept);
  }
}

TEST(JrMessages, AddingShowsTheNewestAfterPagingBack) {
  zu::jr_messages_t messages;
  messages.add(0, "A", 0);
  messages.add(0, "B", 0);
  messages.prev();
  EXPECT_EQ(messages.current().text, "A");
  // A repeat of the newest is not added and add returns false, yet the current message still moves
  // to the newest.
  EXPECT_FALSE(messages.add(1, "B", 0));
  EXPECT_EQ(messages.current().text, "B");
}

TEST(JrMessages, PagingStopsAtBothEnds) {
  zu::jr_messages_t messages;
  messages.add(0, "only", 0);
  EXPECT_FALSE(messages.has_prev());
  EXPECT_FALSE(messages.has_next());
  messages.add(0, "second", 0);
  // The second next is on the last message and must leave it there, as the second prev below does
  // on the first.
  messages.next();
  messages.next();
  EXPECT_EQ(messages.current().text, "second");
  EXPECT_TRUE(messages.has_prev());
  EXPECT_FALSE(messages.has_next());
  messages.prev();
  messages.prev();
  EXPECT_EQ(messages.current().text, "only");
  EXPECT_FALSE(messages.has_prev());
  EXPECT_TRUE(messages.has_next());
}

TEST(JrNotifyTimer, HidesAfterTheTimeoutWithoutActivity) {
  struct row {
    char const* name;
    long now;
    long last;
    int timeout;
    bool due;
  } const rows[] = {
      {"just shown", 100, 100, 10, false},       {"one second short", 109, 100, 10, false},
      {"timeout reached", 110, 100, 10, true},   {"clock went back", 90, 100, 10, true},
      {"zero never hides", 1000, 100, 0, false}, {"one second", 101, 100, 1, true},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    // Worked cases: 110 - 100 = 10 reaches a timeout of 10 and is due, 109 is not; a clock earlier
    // than the last activity counts as due, and a timeout of 0 is never due.
    EXPECT_EQ(zu::auto_hide_due(r.now, r.last, r.timeout), r.due);
  }
}

TEST(JrNotifyClick, MovesUnderFivePixelsAreClicks) {
  // Each axis is checked alone: a move of 4 and 4 is a click although its straight distance is
  // over five, while 5 on either axis is a drag.
  EXPECT_TRUE(zu::is_click(10, 10, 14, 6));
  EXPECT_FALSE(zu::is_click(10, 10, 15, 10));
  EXPECT_FALSE(zu::is_click(10, 10, 10, 5));
}

// The pop-up shows at most popup_text_limit characters, counted as characters (a cut never
// splits one), then an ellipsis; its text is valid UTF-8 whatever came in.
TEST(JrPopupText, BoundsTheCharactersAndMakesThemValid) {
  // Cases: exactly the limit gets no ellipsis; a three-byte character counts as one, so the cut
  // keeps limit whole characters; an invalid byte becomes one replacement character.
  std::size_t const limit = zu::popup_text_limit;
  std::string const wide = "\xe6\xbc\xa2";  // U+6F22, three bytes
  std::string const ellipsis = "\xe2\x80\xa6";
  auto repeat = [](const std::string& unit, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += unit;
    return text;
  };
  struct row {
    char const* name;
    std::string text;
    std::string shown;
  } const rows[] = {
      {"short", "found EICAR", "found EICAR"},
      {"exactly the limit", repeat("x", limit), repeat("x", limit)},
      {"one over", repeat("x", limit + 1), repeat("x", limit) + ellipsis},
      {"wide characters over", repeat(wide, limit + 5), repeat(wide, limit) + ellipsis},
      {"invalid bytes", "caf\xe9", "caf\xef\xbf\xbd"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(zu::popup_text(r.text), r.shown);
  }
}

}  // namespace
