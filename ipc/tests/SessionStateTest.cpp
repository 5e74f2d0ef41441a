/*
 * Tests the session state machine in isolation. An RvServerSession is given a fake pool manager
 * that records each call in a journal and can be told to report false for one named call. Each
 * event runs on a fresh copy of the session's current state, and the test then checks three
 * things: the text of any exception, the resulting state name, and the exact sequence of pool
 * calls. A table drives the Initial, Opened, Closed and Suspended states through their events,
 * with and without a failing pool call. Separate tests cover the terminal state, Stop's result,
 * cloning and destruction.
 */
#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIfPoolManager.h"
#include "ipc/RvServerSession.h"
#include "ipc/RvSessionState.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ravlo {
namespace ipc {
namespace {

using base::RvDeadline;

// What the fake pool did, kept outside it because the state machine deletes the pool.
struct PoolJournal {
  // Call names joined by single blanks, for example "StopMaintainer Close delete", so that a whole
  // sequence compares as one string.
  std::string calls;
  std::string fail;  // the one call that reports false
  // The blank is added only after the first entry, so the string never starts with one.
  void Note(std::string const& call) { calls += (calls.empty() ? "" : " ") + call; }
  // A call is noted even when it reports false, so the journal shows how far a sequence got before
  // it stopped.
  bool Result(std::string const& call) {
    Note(call);
    return call != fail;
  }
};

// A pool manager that only records what the states ask of it.
class FakePool : public RvIfPoolManager {
public:
  // settings_ is built with ConnSettings(0) and only handed out by GetConnSettings.
  explicit FakePool(PoolJournal& journal) : journal_(journal), settings_(0) {}
  // Noted in the outside journal, which outlives the pool, so the tests can check that the pool
  // was deleted and how many times.
  ~FakePool() override { journal_.Note("delete"); }
  bool Open(std::list<std::string> const&, ConnSettings const&, bool partial) override {
    // The states are expected to open and reopen the pool with partial set; any other value fails
    // the running test.
    EXPECT_TRUE(partial);
    return journal_.Result("Open");
  }
  bool Reopen(std::list<std::string> const&, ConnSettings const&, bool partial) override {
    EXPECT_TRUE(partial);
    return journal_.Result("Reopen");
  }
  bool Close() override { return journal_.Result("Close"); }
  bool Suspend() override { return journal_.Result("Suspend"); }
  bool Resume() override { return journal_.Result("Resume"); }
  bool Cancel(unsigned long) override { return journal_.Result("Cancel"); }
  bool Sleep(RvDeadline const&) override { return journal_.Result("Sleep"); }
  void WakeUpAll() override { journal_.Note("WakeUpAll"); }
  bool RunMaintainer() override { return journal_.Result("RunMaintainer"); }
  bool StopMaintainer() override { return journal_.Result("StopMaintainer"); }
  std::string GetAddressesAsString() const override { return ""; }
  // Always hands out an empty connection. The table only checks that an Aquire in Opened asked the
  // pool for one.
  boost::shared_ptr<RvIPC> GetReady(RvDeadline const&) override {
    journal_.Note("GetReady");
    return boost::shared_ptr<RvIPC>();
  }
  void Release(boost::shared_ptr<RvIPC>) override { journal_.Note("Release"); }
  void CloseConnection(boost::shared_ptr<RvIPC>) override { journal_.Note("CloseConnection"); }
  void RegisterNotify(RvIfConnectionHandler const*) override { journal_.Note("RegisterNotify"); }
  void CorrectConnectionsNum(unsigned) override {}
  ConnSettings const& GetConnSettings() const override { return settings_; }
  void DumpStat(std::string const&) override {}

private:
  PoolJournal& journal_;
  ConnSettings settings_;
};

// Each event gets the state copy to act on and the session passed to it as context.
typedef std::function<void(RvSessionState const&, RvSession const*)> Operation;

struct Event {
  char const* name;
  Operation run;
};

// Uses the list overload, while kOpenOne uses the single-address one. The table expects both to
// lead to the same pool calls.
Event const kOpen{"Open", [](RvSessionState const& s, RvSession const* x) {
                    s.Open(x, std::list<std::string>{"local:/a"}, ConnSettings(1));
                  }};
Event const kOpenOne{"OpenOne",
                     [](RvSessionState const& s, RvSession const* x) { s.Open(x, "local:/a", ConnSettings(1)); }};
Event const kClose{"Close", [](RvSessionState const& s, RvSession const* x) { s.Close(x); }};
Event const kSuspend{"Suspend", [](RvSessionState const& s, RvSession const* x) { s.Suspend(x); }};
Event const kResume{"Resume", [](RvSessionState const& s, RvSession const* x) { s.Resume(x); }};
Event const kTerminate{"Terminate", [](RvSessionState const& s, RvSession const* x) { s.Terminate(x); }};
Event const kCancel{"Cancel", [](RvSessionState const& s, RvSession const* x) { s.Cancel(x, 42); }};
Event const kAquire{
    "Aquire", [](RvSessionState const& s, RvSession const* x) { s.AquireConnection(x, base::kDeadlineInfinite); }};
Event const kRelease{
    "Release", [](RvSessionState const& s, RvSession const* x) { s.ReleaseConnection(x, boost::shared_ptr<RvIPC>()); }};
Event const kNotify{"Notify", [](RvSessionState const& s, RvSession const* x) { s.RegisterNotify(x, nullptr); }};

struct Transition {
  char const* start;  // "Initial", "Opened", "Closed" or "Suspended"
  Event event;
  char const* fail;    // pool call that reports false, or ""
  char const* end;     // state name after the event
  char const* calls;   // what the pool was asked, in order
  char const* thrown;  // the exception's text, or "" for none
};

std::string const kAquireRefused = ": A session state doesn't allows to aquire connections";
std::string const kReleaseRefused = ": A session state doesn't allows to release connections";

// Each row starts a fresh session and reaches its start state with a pool that never fails. It
// then makes the row's one call fail and runs the event.
Transition const kTransitions[] = {
    // From Initial: only Open and Terminate do anything.
    {"Initial", kOpen, "", "Opened State", "Open RunMaintainer", ""},
    {"Initial", kOpenOne, "", "Opened State", "Open RunMaintainer", ""},
    {"Initial", kOpen, "Open", "Initial State", "Open", "SessionState::Open - cannot initialize connections pool"},
    {"Initial", kOpen, "RunMaintainer", "Initial State", "Open RunMaintainer",
     "SessionState::Open - cannot initialize connections pool"},
    {"Initial", kClose, "", "Initial State", "", ""},
    {"Initial", kSuspend, "", "Initial State", "", ""},
    {"Initial", kResume, "", "Initial State", "", ""},
    {"Initial", kCancel, "", "Initial State", "", ""},
    {"Initial", kAquire, "", "Initial State", "",
     "Initial State: A session state doesn't allows to aquire connections"},
    {"Initial", kRelease, "", "Initial State", "",
     "Initial State: A session state doesn't allows to release connections"},
    {"Initial", kNotify, "", "Initial State", "RegisterNotify", ""},
    {"Initial", kTerminate, "", "Terminal State", "delete", ""},
    // From Opened: Open reopens the pool and keeps the state.
    {"Opened", kOpen, "", "Opened State", "Reopen", ""},
    {"Opened", kOpenOne, "", "Opened State", "Reopen", ""},
    {"Opened", kOpen, "Reopen", "Opened State", "Reopen",
     "OpenedSessionState::Reopen - cannot reinit connections pool"},
    {"Opened", kClose, "", "Closed State", "StopMaintainer Close", ""},
    // The switch to Closed comes first, and Close of the pool is skipped when the stop failed.
    {"Opened", kClose, "StopMaintainer", "Closed State", "StopMaintainer",
     "SessionState::Close - cannot close connections pool"},
    {"Opened", kClose, "Close", "Closed State", "StopMaintainer Close",
     "SessionState::Close - cannot close connections pool"},
    {"Opened", kSuspend, "", "Suspended State", "Suspend", ""},
    {"Opened", kSuspend, "Suspend", "Opened State", "Suspend",
     "OpenedSessionState::Close - cannot suspend connections pool"},
    {"Opened", kResume, "", "Opened State", "", ""},
    {"Opened", kCancel, "", "Opened State", "Cancel", ""},
    {"Opened", kAquire, "", "Opened State", "GetReady", ""},
    {"Opened", kRelease, "", "Opened State", "Release", ""},
    {"Opened", kTerminate, "", "Terminal State", "StopMaintainer Close delete", ""},
    // A failed close leaves the session Closed with its pool alive.
    {"Opened", kTerminate, "Close", "Closed State", "StopMaintainer Close",
     "SessionState::Close - cannot close connections pool"},
    // From Closed: Open works like a first Open.
    {"Closed", kOpen, "", "Opened State", "Open RunMaintainer", ""},
    {"Closed", kOpenOne, "", "Opened State", "Open RunMaintainer", ""},
    {"Closed", kClose, "", "Closed State", "", ""},
    {"Closed", kSuspend, "", "Closed State", "", ""},
    {"Closed", kResume, "", "Closed State", "", ""},
    {"Closed", kCancel, "", "Closed State", "", ""},
    {"Closed", kAquire, "", "Closed State", "", "session has been closed: thread has been canceled"},
    {"Closed", kRelease, "", "Closed State", "CloseConnection", ""},
    {"Closed", kTerminate, "", "Terminal State", "delete", ""},
    // From Suspended: Open refreshes the addresses and the state stays.
    {"Suspended", kOpen, "", "Suspended State", "Reopen", ""},
    {"Suspended", kOpenOne, "", "Suspended State", "Reopen", ""},
    {"Suspended", kClose, "", "Closed State", "StopMaintainer Close", ""},
    {"Suspended", kSuspend, "", "Suspended State", "", ""},
    // Waiters are woken after the switch to Opened, before the pool resumes.
    {"Suspended", kResume, "", "Opened State", "WakeUpAll Resume", ""},
    {"Suspended", kResume, "Resume", "Opened State", "WakeUpAll Resume", "SuspendedSessionState::Resume error"},
    {"Suspended", kCancel, "", "Suspended State", "Cancel", ""},
    {"Suspended", kAquire, "", "Suspended State", "Sleep", "function should be recalled"},
    {"Suspended", kAquire, "Sleep", "Suspended State", "Sleep",
     "SuspendedSessionState::AquireConnection - a waiting for a change of a state is failed"},
    {"Suspended", kRelease, "", "Suspended State", "Release", ""},
    {"Suspended", kTerminate, "", "Terminal State", "StopMaintainer Close delete", ""},
};

class SessionStateMachine : public ::testing::Test {
protected:
  // The session takes the fake pool, and its state machine deletes it. journal_ is declared before
  // session_, so it is built first and destroyed last, and it can still take the pool's "delete"
  // note.
  SessionStateMachine() : session_(new RvServerSession(new FakePool(journal_))) {}

  std::string State() const {
    // The copy belongs to the caller, and the unique_ptr deletes it.
    std::unique_ptr<RvSessionState> const copy(session_->_GetStateCopy());
    return copy->StateName();
  }

  // Runs the event on a fresh copy of the current state, as the session does; returns the
  // text of what it threw, or "".
  std::string Run(Event const& event) {
    std::unique_ptr<RvSessionState> const copy(session_->_GetStateCopy());
    try {
      // Exceptions come back as text so a row can compare its expected message. An empty result
      // means nothing was thrown.
      event.run(*copy, session_.get());
    } catch (std::exception const& e) {
      return e.what();
    }
    return "";
  }

  // Reaches a state through the calls a user would make: Open alone gives Opened, Open then Close
  // gives Closed, and Open then Suspend gives Suspended.
  void Reach(std::string const& start) {
    if (start != "Initial") {
      ASSERT_EQ(Run(kOpen), "");
    }
    if (start == "Closed") {
      ASSERT_EQ(Run(kClose), "");
    }
    if (start == "Suspended") {
      ASSERT_EQ(Run(kSuspend), "");
    }
    ASSERT_EQ(State(), start + " State");
    // Cleared so that a row's calls list only what its own event asked of the pool.
    journal_.calls.clear();
  }

  PoolJournal journal_;
  std::unique_ptr<RvServerSession> session_;
};

TEST_F(SessionStateMachine, TransitionTable) {
  for (Transition const& row : kTransitions) {
    std::string const name = std::string(row.start) + "/" + row.event.name + "/fail:" + row.fail;
    SCOPED_TRACE(name);
    journal_ = PoolJournal();
    session_.reset(new RvServerSession(new FakePool(journal_)));
    Reach(row.start);
    // Set only after Reach, so the calls that build the start state all succeed.
    journal_.fail = row.fail;
    EXPECT_EQ(Run(row.event), row.thrown);
    EXPECT_EQ(State(), row.end);
    EXPECT_EQ(journal_.calls, row.calls);
    // Teardown notes land in this row's journal after its checks, and the next row replaces that
    // journal.
    session_.reset();
  }
}

TEST_F(SessionStateMachine, TerminalRefusesEveryOperation) {
  ASSERT_EQ(Run(kOpen), "");
  // From Opened, Terminate stops and closes the pool and then deletes it.
  ASSERT_EQ(Run(kTerminate), "");
  ASSERT_EQ(State(), "Terminal State");
  journal_.calls.clear();
  for (Event const& event :
       {kOpen, kOpenOne, kClose, kSuspend, kResume, kTerminate, kCancel, kAquire, kRelease, kNotify}) {
    SCOPED_TRACE(event.name);
    // The prefix is glued to the text without a blank.
    EXPECT_EQ(Run(event), "TerminalSessionStatesession has been deleted: thread has been canceled");
    EXPECT_EQ(State(), "Terminal State");
  }
  // None of the events reached the pool, which Terminate had already deleted.
  EXPECT_EQ(journal_.calls, "");
}

TEST_F(SessionStateMachine, CancelReportsThePoolsAnswer) {
  ASSERT_EQ(Run(kOpen), "");
  // Stop forwards to the pool's Cancel and returns its answer: true at first, and false once
  // Cancel is made to fail.
  EXPECT_TRUE(session_->Stop(7));
  journal_.fail = "Cancel";
  EXPECT_FALSE(session_->Stop(7));
  ASSERT_EQ(Run(kClose), "");
  journal_.calls.clear();
  EXPECT_FALSE(session_->Stop(7));  // Closed: the pool is not asked
  EXPECT_EQ(journal_.calls, "");
}

TEST_F(SessionStateMachine, ClonesAndNamesOfTheTable) {
  struct Named {
    RvSessionState const* state;
    char const* name;
  };
  // The pointer from InitialState is not deleted here. Only the clone, which is a distinct object,
  // is owned.
  RvSessionState const* initial = RvSessionState::InitialState();
  std::unique_ptr<RvSessionState> const clone(initial->Clone());
  EXPECT_NE(clone.get(), initial);
  EXPECT_EQ(clone->StateName(), "Initial State");
  RvOpenedSessionState opened;
  RvClosedSessionState closed;
  RvSuspendedSessionState suspended;
  RvTerminalSessionState terminal;
  for (Named const& row : {Named{&opened, "Opened State"}, Named{&closed, "Closed State"},
                           Named{&suspended, "Suspended State"}, Named{&terminal, "Terminal State"}}) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<RvSessionState> const copy(row.state->Clone());
    EXPECT_EQ(copy->StateName(), row.name);
    // Comparing dynamic types checks that each state's Clone returns an object of its own class
    // rather than a base copy.
    EXPECT_EQ(typeid(*copy), typeid(*row.state));
  }
}

TEST(SessionDestruction, NeverThrowsAndDeletesThePoolOnce) {
  // Each row: the pool call that fails while the session is torn down from Opened.
  for (char const* fail : {"", "StopMaintainer", "Close"}) {
    SCOPED_TRACE(fail);
    PoolJournal journal;
    {
      // Destroyed at the closing brace while Opened. A throw out of the destructor would end the
      // test program, so reaching the checks shows that none escaped.
      RvServerSession session(new FakePool(journal));
      session.Open("local:/a", ConnSettings(1));
      journal.calls.clear();
      // Set after Open so that opening succeeds and only the teardown meets the failing call.
      journal.fail = fail;
    }
    // "delete" has six characters, so finding it at size minus six means deleting the pool was the
    // last call noted.
    EXPECT_EQ(journal.calls.find("delete"), journal.calls.size() - 6) << journal.calls;
    // The first and last occurrences coincide, so the pool was deleted exactly once, even when
    // StopMaintainer or Close failed.
    EXPECT_EQ(journal.calls.find("delete"), journal.calls.rfind("delete"));
  }
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
