#pragma once
#include "ipc/RvProtocol.h"
#include "ipc/RvServerSession.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
  std::vector<std::string> Failures();

 private:
  void Serve();

  std::string address_;
  AddOneServer protocol_;
  std::unique_ptr<RvServerSession> session_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> running_{0};
  std::vector<std::thread> threads_;
  std::mutex failures_mutex_;
  std::vector<std::string> failures_;
};

// A client session over the on-demand client pool.
std::unique_ptr<RvSession> MakeClient();

// A TCP port on the loopback interface that was free a moment ago.
int FreePort();

// Waits until `done` returns true; false when thirty seconds passed first. The bound is only
// there so that a fault fails the test instead of hanging it: a loaded machine running the
// sanitizer build may need many seconds for what takes milliseconds alone.
template <class Condition>
bool WaitFor(Condition done);

}  // namespace test
}  // namespace ipc
}  // namespace ravlo

#include <chrono>

namespace ravlo {
namespace ipc {
namespace test {

template <class Condition>
bool WaitFor(Condition done) {
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Polls gently: spinning would take the processor from the threads being waited for.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
