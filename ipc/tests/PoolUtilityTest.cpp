/*
 * Checks the pool helper that walks a client pool's address list until one address answers, and
 * the thread that runs a pool's maintain loop. Each fixture test builds an on-demand pool over the
 * shared factory and points it at Unix-socket files in a fresh temp folder. Some tests then read
 * the log file in that folder to see which steps were taken. Open must come before
 * CreateClientConnection, and a notify handler is registered before Open when a test uses one.
 */
#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvMaintainThread.h"
#include "ipc/RvOnDemandClientPoolManager.h"
#include "ipc/RvPoolUtility.h"
#include "ipc/RvSingleton.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <stdexcept>
#include <string>

namespace ravlo {
namespace ipc {
namespace {

using patterns::RvSingleton;

// Every connection in these tests comes from the one process-wide factory, which the pool shares.
RvIpcFactory const& Factory() { return *RvSingleton<RvIpcFactory>::instance(); }

class Rejecting : public RvIfConnectionHandler {
public:
  // Counts each offer and refuses it; the counter is mutable because the override is const.
  bool OnNewConnection(boost::shared_ptr<RvIPC>) const override {
    ++offered;
    return false;
  }
  void OnCloseConnection(boost::shared_ptr<RvIPC>) const override {}
  mutable std::atomic<int> offered{0};
};

class PoolUtility : public ::testing::Test {
protected:
  // dir_ is declared before log_, so the folder exists when the log is opened in it, and pool_ is
  // built last.
  PoolUtility() : log_(dir_), pool_(Factory()) {}
  void Open(std::list<std::string> const& addresses) { pool_.Open(addresses, ConnSettings(0), true); }
  // For "a.sock" this gives "local:" followed by that file's path in the test folder; nothing
  // listens there unless a test calls Listen on the same spec.
  std::string Spec(std::string const& name) const { return "local:" + dir_.file(name); }

  zu_test::temp_dir_t dir_;
  test::LogFile log_;
  RvOnDemandClientPoolManager pool_;
};

TEST_F(PoolUtility, FirstAddressThatAnswersWins) {
  boost::shared_ptr<RvIPC> listener = test::Listen(Spec("b.sock"));
  // Only b.sock has a listener, so a.sock fails first and is logged with its reason, and the
  // helper moves on to b.sock.
  Open({Spec("a.sock"), Spec("b.sock")});
  boost::shared_ptr<RvIPC> const connection = RvPoolUtility::CreateClientConnection(&pool_, true);
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->GetRemoteAddressAsString(), Spec("b.sock"));
  EXPECT_TRUE(
      log_.Contains("Pool::CreateClientConnection - cannot create connection to " + Spec("a.sock") + " because "));
}

TEST_F(PoolUtility, FailureOfTheLastAddressReachesTheCaller) {
  // With no listener on either file, the error thrown is the one from the last address tried, and
  // its text starts with that address.
  Open({Spec("a.sock"), Spec("b.sock")});
  try {
    RvPoolUtility::CreateClientConnection(&pool_, true);
    ADD_FAILURE() << "connected to nobody";
  } catch (std::logic_error const& e) {
    EXPECT_EQ(std::string(e.what()).find("attempt to create connection to " + Spec("b.sock") + " failed: "), 0u)
        << e.what();
  }
}

TEST_F(PoolUtility, EmptyListGivesNoConnection) {
  // An empty list ends with a null connection instead of an exception.
  Open({});
  EXPECT_FALSE(RvPoolUtility::CreateClientConnection(&pool_, true));
}

TEST_F(PoolUtility, RejectedConnectionsAreClosedAndReported) {
  boost::shared_ptr<RvIPC> listener = test::Listen(Spec("r.sock"));
  Rejecting handler;
  // Registered before Open, so the pool offers each new connection to this handler, which refuses
  // it.
  pool_.RegisterNotify(&handler);
  Open({Spec("r.sock")});
  try {
    RvPoolUtility::CreateClientConnection(&pool_, true);
    ADD_FAILURE() << "a rejected connection was handed out";
  } catch (std::logic_error const& e) {
    EXPECT_NE(std::string(e.what()).find(" was not accepted by session manager"), std::string::npos) << e.what();
  }
  // Exactly one offer: the refused connection is reported once and not tried again.
  EXPECT_EQ(handler.offered, 1);
}

TEST_F(PoolUtility, NullArgumentsAreRefusedBeforeWaiting) {
  EXPECT_THROW(RvPoolUtility::CreateClientConnection(nullptr, true), base::RvParameterError);
  EXPECT_THROW(RvPoolUtility::CreateServerConnection(nullptr, boost::shared_ptr<RvIPC>()), base::RvParameterError);
  // A suspended pool would block in Pause: the null listener is refused first.
  pool_.Suspend();
  try {
    RvPoolUtility::CreateServerConnection(&pool_, boost::shared_ptr<RvIPC>());
    ADD_FAILURE() << "a null listener was accepted";
  } catch (base::RvParameterError const& e) {
    EXPECT_STREQ(e.what(), "CreateServerConnection: the 'ListeningConnection' parameter contains invalid value 'null'");
  }
}

TEST_F(PoolUtility, ServerConnectionIsAccepted) {
  boost::shared_ptr<RvIPC> listener = test::Listen(Spec("s.sock"));
  boost::shared_ptr<RvIPC> client = Factory().CreateIPC(std::string(), Spec("s.sock"));
  // The client connects before the accept, so CreateServerConnection finds a pending connection on
  // the listener.
  client->Connect(true, base::RvTimeout(5, base::RvTimeout::SECONDS));
  boost::shared_ptr<RvIPC> const accepted = RvPoolUtility::CreateServerConnection(&pool_, listener);
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(accepted->IsServer());
  EXPECT_TRUE(accepted->IsConnected());
}

// A pool whose maintain loop ends the way a stop ends it, or with another failure.
class EndingPool : public RvIfMaintainedPool {
public:
  explicit EndingPool(bool cancel) : cancel_(cancel) {}
  void Maintain() override {
    // ran is set before either throw, so the test can tell that the loop was entered at all.
    ran = true;
    if (cancel_) throw base::RvThreadCanceled("stop");
    throw base::RvException("broken");
  }
  std::atomic<bool> ran{false};

private:
  bool cancel_;
};

TEST(MaintainThread, RefusesANullPool) {
  try {
    RvMaintainThread thread(nullptr, "(Test)");
    ADD_FAILURE() << "a thread without a pool was started";
  } catch (base::RvParameterError const& e) {
    EXPECT_STREQ(e.what(), "MaintainThread::ctor: the 'PoolManager' parameter is invalid");
  }
}

TEST(MaintainThread, EndsQuietlyOnAStopOrAFailure) {
  zu_test::temp_dir_t dir;
  test::LogFile log(dir);
  // Runs once with the stop exception and once with a plain failure; in both cases the exception
  // stays inside the thread and leaves only a log line.
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    EndingPool pool(cancel);
    { RvMaintainThread thread(&pool, "(Test)"); }  // the destructor joins
    EXPECT_TRUE(pool.ran);
  }
  // The stop gets a line of its own, while the other failure is logged with the thread's name and
  // the exception text.
  EXPECT_TRUE(log.Contains("RvMaintainThread: catch stop thread"));
  EXPECT_TRUE(log.Contains("(Test) MaintainThread::run exception(broken)"));
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
