/*
 * Implements the helpers the session tests share: a tiny request/response protocol, a threaded
 * test server, a gate that holds threads, a client-session factory and a free-port finder. The
 * client writes a number and then a tag. The server reads them in the same order and answers with
 * the number plus one and the same tag. TestServer registers its protocol and sets the timeout
 * before Open, and starts its serving threads last. Stop releases threads blocked in accept by
 * connecting to the server's own address, and only then drops the session.
 */
#include "ipc/tests/SessionFixtures.h"

#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvClientSession.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvOnDemandClientPoolManager.h"
#include "ipc/RvOnDemandServerPoolManager.h"
#include "ipc/RvSingleton.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>
#include <utility>

namespace ravlo {
namespace ipc {
namespace test {

using base::RvTimeout;
using patterns::RvSingleton;

AddOneClient::AddOneClient(std::uint32_t value, std::string tag, std::uint32_t id)
    : value_(value), tag_(std::move(tag)), id_(id) {}

RvPDU* AddOneClient::CreatePDU() { return new RvDdpUnit; }

// Writes the value and then the tag. Both Add calls must succeed, and the server reads the fields
// back in this same order.
bool AddOneClient::BuildRequest(RvPDU* request) { return request->AddInt32(value_) && request->AddString(tag_); }

bool AddOneClient::ParseResponse(RvPDU* response) {
  // Reads in the order the server wrote, the incremented number and then the echoed tag, and
  // reports success without checking either.
  answer = response->GetInt32();
  echoed = response->GetString();
  return true;
}

RvPDU* AddOneServer::CreatePDU() { return new RvDdpUnit; }

bool AddOneServer::BuildResponse(RvPDU* request, RvPDU* response) {
  std::uint32_t const value = request->GetInt32();
  std::string const tag = request->GetString();
  // Counted before the response is written, so a request whose response fails to build is still
  // counted.
  ++served;
  // For value 5 and tag "queued" the answer is 6 and "queued". Unsigned addition wraps 0xFFFFFFFF
  // around to 0.
  return response->AddInt32(value + 1) && response->AddString(tag);
}

TestServer::TestServer(std::string const& address, int threads)
    : address_(address),
      session_(new RvServerSession(new RvOnDemandServerPoolManager(*RvSingleton<RvIpcFactory>::instance()))) {
  session_->Register(&protocol_);
  // The slices bound the wait for a client; an exchange that starts late in a slice still
  // gets time of its own.
  session_->SetServerTimeout(RvTimeout(10, RvTimeout::SECONDS));
  session_->Open(address, ConnSettings(0));
  threads_.reset(new zu_test::server_threads_t(*session_, threads));
}

TestServer::~TestServer() { Stop(); }

void TestServer::Stop() {
  // After the first call session_ is null, so the destructor's later call returns at once.
  if (!session_) return;
  RvIpcFactory const& factory = *RvSingleton<RvIpcFactory>::instance();
  // A thread that lost the race for a client waits in its accept for the next one.
  threads_->stop([&] {
    // The knock only has to reach the server's accept. Errors from it are swallowed so that the
    // stop callback cannot throw.
    boost::shared_ptr<RvIPC> knock = factory.CreateIPC(std::string(), address_);
    try {
      if (knock) knock->Connect(true, RvTimeout(1, RvTimeout::SECONDS));
    } catch (std::exception const&) {}
  });
  // Reset only after the threads' stop has returned.
  session_.reset();
}

void Gate::Pass() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  cond_.notify_all();
  // The predicate form covers both spurious wakeups and an Open that came before this caller
  // arrived.
  cond_.wait(lock, [this] { return open_; });
}

bool Gate::WaitForWaiting(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // waiting_ never decreases, so this is true once count callers have ever passed in, and false
  // after five seconds with fewer.
  return cond_.wait_for(lock, std::chrono::seconds(5), [&] { return waiting_ >= count; });
}

void Gate::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
  cond_.notify_all();
}

std::unique_ptr<RvSession> MakeClient() {
  return std::unique_ptr<RvSession>(
      new RvClientSession(new RvOnDemandClientPoolManager(*RvSingleton<RvIpcFactory>::instance())));
}

int FreePort() {
  // Binding to port 0 lets the kernel choose a free loopback port, which getsockname then reports.
  // The socket is closed before returning, so another process may take the port before the caller
  // binds it.
  int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  // sin_port is in network byte order, hence ntohs.
  return ntohs(address.sin_port);
}

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
