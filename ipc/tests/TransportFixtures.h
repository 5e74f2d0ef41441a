#pragma once
#include "ipc/RvIPC.h"
#include "test_support/temp_dir.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace ravlo {
namespace ipc {
namespace test {

// Sends the IPC library's records to a file for the object's life, so tests can read them.
class LogFile {
public:
  explicit LogFile(zu_test::temp_dir_t const& dir);
  ~LogFile();
  LogFile(LogFile const&) = delete;
  LogFile& operator=(LogFile const&) = delete;
  std::string Text() const;
  bool Contains(std::string const& text) const { return Text().find(text) != std::string::npos; }

private:
  std::string path_;
};

// Both ends of one connection, made through the factory and the library's own accept.
struct ConnectedPair {
  boost::shared_ptr<RvIPC> listener;
  boost::shared_ptr<RvIPC> server;  // the accepted end
  boost::shared_ptr<RvIPC> client;
};

// A listener that already listens, so a client can connect before anyone calls Accept.
boost::shared_ptr<RvIPC> Listen(std::string const& localSpec);
// The "inet:" spec a client uses to reach a TCP listener bound to port 0.
std::string InetClientSpec(RvIPC& listener);
ConnectedPair ConnectUnix(std::string const& path);
ConnectedPair ConnectInet();

// Bytes as "00 00 00 03 61 62 63" for readable failures.
std::string HexBytes(std::string const& bytes);

// Number of open descriptors of this process.
int OpenDescriptors();

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
