/*
 * Builds connected socket pairs for tests through the RvIpcFactory singleton. Listen creates a
 * listening socket in the server role. The local Connect helper connects a client with a 5 s limit
 * and then accepts its server end. ConnectUnix and ConnectInet supply the address specs for the
 * two families. LogFile sends the ipc log to a file for its lifetime, and small helpers print
 * bytes as hex and count open descriptors.
 */
#include "ipc/tests/TransportFixtures.h"

#include "base/RvTimeout.h"
#include "ipc/RvInetSocketAddress.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvIpcLog.h"
#include "ipc/RvSingleton.h"
#include "ipc/RvSocket.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include <dirent.h>
#include <netinet/in.h>

namespace ravlo {
namespace ipc {
namespace test {

using base::RvTimeout;
using patterns::RvSingleton;

LogFile::LogFile(zu_test::temp_dir_t const& dir) : path_(dir.file("ipc.log")) {
  GetIpcLog()->Initialize(path_.c_str(), log4cxx::Level::DEBUG, 16, false, false, "");
}

// The destructor sends the log to "syslog", whatever the log target was before.
LogFile::~LogFile() { GetIpcLog()->Initialize("syslog", log4cxx::Level::DEBUG, 16, false, false, ""); }

std::string LogFile::Text() const { return zu_test::read_file(path_); }

boost::shared_ptr<RvIPC> Listen(std::string const& localSpec) {
  // An empty remote spec gives a socket with only a local address.
  boost::shared_ptr<RvIPC> listener = RvSingleton<RvIpcFactory>::instance()->CreateIPC(localSpec, std::string());
  if (!listener) throw std::runtime_error("factory refused " + localSpec);
  listener->SetServerRole(true);
  listener->Create();
  listener->Listen(16);
  return listener;
}

std::string InetClientSpec(RvIPC& listener) {
  RvSocket& socket = dynamic_cast<RvSocket&>(listener);
  if (!socket.GetLocalSocketAddress()) throw std::runtime_error("no local name");
  // The port is read from the bound address, so a listener on port 0 yields the port the system
  // chose; ntohs converts it from network order.
  sockaddr_in const* raw = reinterpret_cast<sockaddr_in const*>(socket.GetSLocalAddress()->GetSocketAddress());
  return "inet:" + std::to_string(ntohs(raw->sin_port)) + "@127.0.0.1";
}

namespace {

ConnectedPair Connect(boost::shared_ptr<RvIPC> listener, std::string const& remoteSpec) {
  ConnectedPair pair;
  pair.listener = listener;
  pair.client = RvSingleton<RvIpcFactory>::instance()->CreateIPC(std::string(), remoteSpec);
  if (!pair.client) throw std::runtime_error("factory refused " + remoteSpec);
  RvTimeout const limit(5, RvTimeout::SECONDS);
  // The blocking connect completes before Accept because the listen backlog holds the connection,
  // so one thread can build both ends.
  pair.client->Connect(true, limit);
  pair.server = listener->Accept(16, limit);
  return pair;
}

}  // namespace

ConnectedPair ConnectUnix(std::string const& path) { return Connect(Listen("local:" + path), "local:" + path); }

ConnectedPair ConnectInet() {
  boost::shared_ptr<RvIPC> listener = Listen("inet:0@127.0.0.1");
  return Connect(listener, InetClientSpec(*listener));
}

std::string HexBytes(std::string const& bytes) {
  std::string text;
  char part[4];
  for (unsigned char c : bytes) {
    // Three characters plus the NUL fit the 4-byte buffer; only the first byte has no leading
    // space, so "\x01\xff" gives "01 ff".
    std::snprintf(part, sizeof part, text.empty() ? "%02x" : " %02x", c);
    text += part;
  }
  return text;
}

int OpenDescriptors() {
  int count = 0;
  // The count includes "." and ".." and the descriptor opendir itself holds, so only the
  // difference between two calls means anything. The result is 0 when the directory cannot be
  // opened.
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++count;
    ::closedir(dir);
  }
  return count;
}

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
