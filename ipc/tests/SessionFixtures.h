#pragma once
#include "ipc/RvProtocol.h"
#include "ipc/RvServerSession.h"

#include "test_support/server_threads.h"
#include "test_support/wait_until.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ravlo {
namespace ipc {
namespace test {

// The identifier of the small protocol the session tests speak.
std::uint32_t const kAddOneId = 0x7001;

// Client side of the test protocol: sends a number and a tag, expects the number plus one and
// the tag echoed back, so that an answer given to the wrong caller shows.
class AddOneClient : public RvClientProtocol {
public:
  AddOneClient(std::uint32_t value, std::string tag, std::uint32_t id = kAddOneId);
  RvPDU* CreatePDU() override;
  bool IsComplete() const override { return true; }
  std::uint32_t GetID() const override { return id_; }
  bool BuildRequest(RvPDU* request) override;
  bool ParseResponse(RvPDU* response) override;

  std::uint32_t answer = 0;
  std::string echoed;

private:
  std::uint32_t value_;
  std::string tag_;
  std::uint32_t id_;
};

// Server side of the test protocol; counts the requests it answered.
class AddOneServer : public RvServerProtocol {
public:
  RvPDU* CreatePDU() override;
  bool IsComplete() const override { return true; }
  std::uint32_t GetID() const override { return kAddOneId; }
  bool BuildResponse(RvPDU* request, RvPDU* response) override;

  std::atomic<int> served{0};
};

// A server session over the on-demand server pool, served by a few threads that run Execute
// in short slices until Stop.
class TestServer {
public:
  TestServer(std::string const& address, int threads);
  ~TestServer();
  // Ends the serving threads: those waiting in an accept are released by empty connections.
  void Stop();
  RvServerSession& session() { return *session_; }
  AddOneServer& protocol() { return protocol_; }
  // What the serving threads' Execute calls threw, other than the slice timeouts.
  std::vector<std::string> Failures() const { return threads_->failures(); }

private:
  std::string address_;
  AddOneServer protocol_;
  std::unique_ptr<RvServerSession> session_;
  std::unique_ptr<zu_test::server_threads_t> threads_;
};

// Lets a number of callers in, then holds them until Open is called.
class Gate {
public:
  void Pass();
  // Waits until `count` callers wait at the gate; false after five seconds.
  bool WaitForWaiting(int count);
  void Open();

private:
  std::mutex mutex_;
  std::condition_variable cond_;
  int waiting_ = 0;
  bool open_ = false;
};

// A client session over the on-demand client pool.
std::unique_ptr<RvSession> MakeClient();

// A TCP port on the loopback interface that was free a moment ago.
int FreePort();

// Waits until `done` returns true; false when thirty seconds passed first. The bound is only
// there so that a fault fails the test instead of hanging it: a loaded machine running the
// sanitizer build may need many seconds for what takes milliseconds alone.
template <class Condition>
bool WaitFor(Condition done) {
  return zu_test::wait_until(done, std::chrono::seconds(30));
}

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
