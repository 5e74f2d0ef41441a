/*
 * Tests the shared session pool manager through a subclass whose virtual hooks either do nothing
 * or record their arguments, so Open, Reopen, Pause, Close, CloseConnection and the statistics
 * dump run on the base's own logic. Settings bounds and reopen merges are checked row by row from
 * tables. Pausing is driven from std::async threads while the main thread calls Suspend, Resume,
 * SetStop or Close. The statistics tests rebuild the expected header from the clock and read back
 * the dump file.
 */
#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSessionPoolManager.h"
#include "ipc/RvSingleton.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <future>
#include <list>
#include <sstream>
#include <string>

namespace ravlo {
namespace ipc {
namespace {

using base::RvDeadline;
using patterns::RvSingleton;
typedef std::list<std::string> Strings;

// The common pool with its hooks recorded; the base's own behaviour is what is tested.
class RecordingPool : public RvSessionPoolManager {
public:
  RecordingPool() : RvSessionPoolManager(*RvSingleton<RvIpcFactory>::instance()) {}

  bool Cancel(unsigned long) override { return false; }
  bool Sleep(RvDeadline const&) override { return false; }
  bool RunMaintainer() override { return true; }
  bool StopMaintainer() override { return true; }
  // An empty pointer, so nothing in these tests is handed out through the pool.
  boost::shared_ptr<RvIPC> GetReady(RvDeadline const&) override { return boost::shared_ptr<RvIPC>(); }
  // Going through CloseConnection means a released connection notifies the handler and frees its
  // place just as the base does.
  void Release(boost::shared_ptr<RvIPC> connection) override { CloseConnection(connection); }
  using RvSessionPoolManager::DumpStat;
  using RvSessionPoolManager::Pause;
  using RvSessionPoolManager::SetStop;

  // Counts a connection as handed out, as a pool's GetReady does.
  void HandOut() { m_in_use.AddRef(0); }
  // Lets a test see that CloseConnection lowers the count that HandOut raised.
  unsigned InUse() const { return m_in_use.Value(); }

  Strings removed;
  Strings added;
  // Both list hooks add to this, so a Reopen whose list is unchanged leaves it at 0.
  int hook_calls = 0;

protected:
  bool _CreatePools(bool, bool) override { return true; }
  int _SizeBasePool() override { return 0; }
  void _AddAddresses(Strings& list) override {
    ++hook_calls;
    added = list;
  }
  void _DeleteInactiveConnections(Strings& list) override {
    ++hook_calls;
    removed = list;
  }
  // The marker "body <period>" lets the statistics test find each record's body right after its
  // header.
  void DumpStat(std::ofstream& file, int period) override { file << "body " << period << "\n"; }
};

// Splits on whitespace; empty text gives an empty list, which is what the hook lists are compared
// against when nothing was removed or added.
Strings Split(std::string const& text) {
  Strings list;
  std::istringstream in(text);
  for (std::string word; in >> word;) list.push_back(word);
  return list;
}

std::string Join(RvSessionPoolManager const& pool) { return pool.GetAddressesAsString(); }

TEST(ConnSettingsCheck, BoundsAndOrder) {
  struct Row {
    char const* name;
    unsigned min, max;
    // Holds the exact what() text expected from RvParameterError.
    char const* thrown;  // "" when valid
  };
  Row const rows[] = {
      {"Zero", 0, 0, ""},
      {"Largest", 65535, 65535, ""},
      {"OneTooMany", 65536, 65536,
       "ConnSettings::Check: the 'max number of connections' parameter contains invalid value '65536(too much)'"},
      {"MinAboveMax", 5, 3,
       "ConnSettings::Check: the 'min is greater than max' parameter contains invalid value '5>3'"},
      // With no upper bound a larger minimum is allowed.
      {"MinWithoutMax", 5, 0, ""},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    std::string thrown;
    try {
      ConnSettings settings(row.min, row.max, 0, false);
    } catch (base::RvParameterError const& e) {
      thrown = e.what();
    }
    EXPECT_EQ(thrown, row.thrown);
  }
  // The one-argument form also rejects 65536, and the checks below show it sets both min and max,
  // with free time 0 and statistics off.
  EXPECT_THROW(ConnSettings(65536), base::RvParameterError);
  ConnSettings const one(1);
  EXPECT_EQ(one.GetMin(), 1u);
  EXPECT_EQ(one.GetMax(), 1u);
  EXPECT_EQ(one.GetFreetime(), 0u);
  EXPECT_FALSE(one.IsStat());
}

TEST(PoolManager, OpenCollapsesOnlyNeighbours) {
  RecordingPool pool;
  // Only adjacent duplicates merge: "a a b a" becomes "a, b, a", and the later "a" stays.
  ASSERT_TRUE(pool.Open(Split("a a b a"), ConnSettings(1), true));
  EXPECT_EQ(Join(pool), "a, b, a");
}

TEST(PoolManager, ReopenDiffsAndMergesTheAddressLists) {
  struct Row {
    char const* name;
    char const* before;
    char const* after;
    char const* removed;
    char const* added;
    char const* result;
    int hook_calls;
  };
  // Merge traced: the old list "b d" and the new list "d c a" give removed "b" and added "c a";
  // both new addresses sort before the kept "d", so the result is "c, a, d".
  Row const rows[] = {
      // The same list after collapsing neighbours changes only the settings.
      {"Same", "a b", "a a b", "", "", "a, b", 0},
      // New addresses go before the first kept one that compares greater; the position stays.
      {"Merge", "b d", "d c a", "b", "c a", "c, a, d", 2},
      {"AppendAtEnd", "a", "a z y", "", "z y", "a, z, y", 2},
      {"AllReplaced", "a b", "c", "a b", "c", "c", 2},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingPool pool;
    pool.Open(Split(row.before), ConnSettings(1), true);
    ConnSettings changed(2);
    // Every row passes a max of 2, so the GetMaxIpc check confirms that the settings change even
    // in the "Same" row, where no hook runs.
    ASSERT_TRUE(pool.Reopen(Split(row.after), changed, true));
    EXPECT_EQ(pool.hook_calls, row.hook_calls);
    EXPECT_EQ(pool.removed, Split(row.removed));
    EXPECT_EQ(pool.added, Split(row.added));
    EXPECT_EQ(Join(pool), row.result);
    EXPECT_EQ(pool.GetMaxIpc(), 2u);
  }
}

TEST(PoolManager, PauseBlocksWhileSuspendedAndGivesUpWhenStopped) {
  RecordingPool pool;
  pool.Pause();  // neither suspended nor stopped: returns at once
  pool.Suspend();
  std::future<void> resumed = std::async(std::launch::async, [&] { pool.Pause(); });
  // A 50 ms timeout shows that the second thread is still blocked inside Pause.
  EXPECT_EQ(resumed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  pool.Resume();
  resumed.get();

  pool.Suspend();
  std::future<void> stopped = std::async(std::launch::async, [&] { pool.Pause(); });
  // Stopping wakes the paused thread, whose RvThreadCanceled is rethrown by get().
  pool.SetStop();
  EXPECT_THROW(stopped.get(), base::RvThreadCanceled);
  // Stopped but not suspended does not block.
  pool.Resume();
  pool.Pause();
}

TEST(PoolManager, CloseReleasesCreatorsOfASuspendedPool) {
  RecordingPool pool;
  pool.Open(Split("a"), ConnSettings(1), true);
  pool.Suspend();
  std::future<void> creator = std::async(std::launch::async, [&] { pool.Pause(); });
  pool.Close();
  // get() returns without an exception, so Close released the paused thread without cancelling it,
  // and the address list is then empty.
  creator.get();
  EXPECT_EQ(Join(pool), "");
}

// Counts the handler's notices and can refuse or fail.
class CountingHandler : public RvIfConnectionHandler {
public:
  bool OnNewConnection(boost::shared_ptr<RvIPC>) const override { return true; }
  void OnCloseConnection(boost::shared_ptr<RvIPC>) const override {
    ++closed;
    // The count is raised before the throw, so a failed notice is still counted.
    if (fail) throw base::RvException("handler failed");
  }
  // Mutable because it is changed from the const notice methods.
  mutable std::atomic<int> closed{0};
  bool fail = false;
};

TEST(PoolManager, CloseConnectionNeverThrowsAndFreesThePlace) {
  zu_test::temp_dir_t dir;
  // Captures the log so the swallowed handler error can be checked.
  test::LogFile log(dir);
  RecordingPool pool;
  CountingHandler handler;
  pool.RegisterNotify(&handler);
  // An empty pointer does not reach the handler.
  pool.CloseConnection(boost::shared_ptr<RvIPC>());  // nothing to do
  EXPECT_EQ(handler.closed, 0);

  test::ConnectedPair pair = test::ConnectUnix(dir.file("close.sock"));
  // Raises the in-use count to 1, so the later check proves CloseConnection brought it back to 0.
  pool.HandOut();
  handler.fail = true;
  EXPECT_NO_THROW(pool.CloseConnection(pair.client));
  EXPECT_EQ(handler.closed, 1);
  EXPECT_TRUE(log.Contains("Pool::CloseConnection - error handler failed"));
  // The place is freed even though the handler failed.
  EXPECT_EQ(pool.InUse(), 0u);
}

TEST(Statistics, HeaderShowsThePeriodInItsParts) {
  struct Row {
    char const* name;
    long elapsed;
  };
  // 3725 s is 0d 1h 2m 5s, 90061 s is 1d 1h 1m 1s, and 0 s is all zeros.
  for (Row const& row : {Row{"HourMinutesSeconds", 3725}, Row{"OneOfEach", 90061}, Row{"Nothing", 0}}) {
    SCOPED_TRACE(row.name);
    std::ostringstream out;
    long const start = static_cast<long>(std::time(nullptr)) - row.elapsed;
    int const elapsed = rvstat::PrintHeader(out, start);
    // A second may tick between taking start and the header's own clock.
    ASSERT_GE(elapsed, row.elapsed);
    ASSERT_LE(elapsed, row.elapsed + 1);
    int const days = elapsed / 86400;
    std::time_t const started = static_cast<std::time_t>(start);
    char start_text[64];
    ctime_r(&started, start_text);
    std::string const text = out.str();
    std::string const rule(70, '=');
    // The header opens with a rule of 70 '=' characters; together with its newline that is 71
    // characters, so the start line begins at offset 71.
    EXPECT_EQ(text.substr(0, 71), rule + "\n");
    // The text from ctime_r already ends in a newline, so the start line is compared whole.
    EXPECT_EQ(text.substr(71, 8 + std::string(start_text).size()), "start:  " + std::string(start_text));
    EXPECT_NE(text.find("\ncurr:   "), std::string::npos);
    // Hours are the total hours less whole days; for 90061 s that is 25 - 24 = 1.
    std::string const period = "period: " + std::to_string(days) + "d " + std::to_string(elapsed / 3600 - 24 * days) +
                               "h " + std::to_string((elapsed % 3600) / 60) + "m " + std::to_string(elapsed % 60) +
                               "s\n\n";
    EXPECT_EQ(text.substr(text.size() - period.size()), period);
  }
}

TEST(Statistics, RecordOnlyWhileSwitchedOn) {
  zu_test::temp_dir_t dir;
  std::string const path = dir.file("stat.txt");
  RecordingPool pool;
  pool.Open(Split("a"), ConnSettings(1), true);
  pool.DumpStat(path);
  // With statistics off, DumpStat does not create the file.
  EXPECT_FALSE(std::ifstream(path).good());  // statistics off: no file

  // The fourth settings argument switches statistics on for the following dumps.
  pool.Reopen(Split("a"), ConnSettings(1, 1, 0, true), true);
  pool.DumpStat(path);
  pool.DumpStat(path);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Two records, each a header and the body; a record written at once still has a period of 1.
  EXPECT_EQ(text.find("body 1\n"), text.find("\n\nbody 1\n") + 2);
  // A different last match shows that the second dump appended a second record and did not
  // overwrite the first.
  EXPECT_NE(text.rfind("body 1\n"), text.find("body 1\n"));
  EXPECT_EQ(text.find(std::string(70, '=')), 0u);
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
