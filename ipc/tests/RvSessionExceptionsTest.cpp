/*
 * Checks the full texts of the session exceptions and which of a worker loop's handlers catches
 * each one.
 */
#include "ipc/RvSessionExceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace ravlo::base;

namespace {

TEST(RvSessionExceptions, TextsAreComplete) {
  struct {
    char const* name;
    std::string text;
    char const* expected;
  } const rows[] = {
      {"Closed", RvSessionClosed().what(), "session has been closed: thread has been canceled"},
      {"DestroyedNoSeparator", RvSessionDestroyed("TerminalSessionState").what(),
       "TerminalSessionStatesession has been deleted: thread has been canceled"},
      {"DestroyedEmptyPrefix", RvSessionDestroyed("").what(), "session has been deleted: thread has been canceled"},
      {"NeedRecall", RvNeedRecall().what(), "function should be recalled"},
  };
  // Each row compares the whole text, so a prefix such as "TerminalSessionState" is expected to be
  // joined straight to "session", with nothing in between.
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.expected, row.text);
  }
}

// Which handler of a worker loop catches what: cancellation ends the loop, a recall repeats.
enum class Caught { Canceled, Other, Logic };

template <class E>
Caught CatchAs(E const& thrown) {
  try {
    // Throwing a copy of the argument keeps E as the thrown type. The handlers are tried in order,
    // so a type derived from RvThreadCanceled never reaches the RvException handler.
    throw thrown;
  } catch (RvThreadCanceled const&) {
    return Caught::Canceled;
  } catch (RvException const&) {
    return Caught::Other;
  } catch (std::logic_error const&) {
    return Caught::Logic;
  }
}

TEST(RvSessionExceptions, CloseAndDestroyCancelButRecallDoesNot) {
  // Landing in the first handler shows that closed and destroyed sessions are RvThreadCanceled
  // errors, while RvNeedRecall is only an RvException.
  EXPECT_EQ(Caught::Canceled, CatchAs(RvSessionClosed()));
  EXPECT_EQ(Caught::Canceled, CatchAs(RvSessionDestroyed("x")));
  EXPECT_EQ(Caught::Other, CatchAs(RvNeedRecall()));
}

}  // namespace
