// Feeds arbitrary peer bytes to the wire unit's decoders over a real socket.
#include "base/RvException.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/RvIpcLog.h"
#include "ipc/RvUnixSocket.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using ravlo::ipc::RvDdpUnit;
using ravlo::ipc::RvIPC;
using ravlo::ipc::RvUnixSocket;

namespace {

// The whole input must fit in the socket's buffer, since nobody reads while it is written.
std::size_t const kMaxInput = 64 * 1024;
// The first bytes choose the order of the decoders; the rest is what the peer sent.
std::size_t const kProgramBytes = 4;

void Decode(RvDdpUnit& unit, std::uint8_t op) {
  switch (op % 6) {
    case 0: unit.GetInt32(); break;
    case 1: unit.GetInt64(); break;
    case 2: unit.GetBool(); break;
    case 3: unit.GetString(); break;
    case 4: {
      std::vector<std::string> list;
      unit.GetVector(list);
      break;
    }
    default: {
      char buffer[16];
      unit.GetBuffer(buffer, op % sizeof buffer);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GetIpcLog()->SetSyslogLevel(log4cxx::Level::OFF);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  if (size < kProgramBytes || size > kMaxInput) return 0;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  int const bufferSize = static_cast<int>(kMaxInput * 4);
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  std::size_t written = 0;
  while (written < size - kProgramBytes) {
    ssize_t const n = ::write(ends[1], data + kProgramBytes + written, size - kProgramBytes - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(ends[1]);

  boost::shared_ptr<RvIPC> connection = boost::make_shared<RvUnixSocket>();
  static_cast<RvUnixSocket&>(*connection).SetFileHandle(ends[0]);
  RvDdpUnit unit;
  unit.SetTransport(connection);
  // Every read ends: the bytes run out and the closed peer ends the stream.
  try {
    for (std::size_t step = 0;; ++step) Decode(unit, data[step % kProgramBytes]);
  } catch (ravlo::base::RvException const&) {}
  return 0;
}
