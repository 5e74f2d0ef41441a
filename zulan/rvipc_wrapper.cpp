#include "zulan/rvipc_wrapper.h"

#include "ipc/RvIPC.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace dazuko {

rvipc_wrapper::rvipc_wrapper()
    : timeout_(500, ravlo::base::RvTimeout::MILLISECONDS) {}

rvipc_wrapper::rvipc_wrapper(const boost::shared_ptr<ravlo::ipc::RvIPC>& ipc)
    : timeout_(ravlo::base::kTimeoutInfinite), ipc_(ipc) {}

void rvipc_wrapper::set_ipc(const boost::shared_ptr<ravlo::ipc::RvIPC>& ipc) { ipc_ = ipc; }

ravlo::ipc::RvIPC& rvipc_wrapper::ipc() const {
  if (!ipc_) throw std::logic_error("ipc is NULL");
  return *ipc_;
}

void rvipc_wrapper::send_int(int value) {
  ravlo::ipc::RvIPC& connection = ipc();
  const std::uint32_t wire = htonl(static_cast<std::uint32_t>(value));
  char bytes[sizeof wire];
  std::memcpy(bytes, &wire, sizeof wire);
  int count = sizeof bytes;
  if (!connection.Send(bytes, &count, timeout_)) throw std::logic_error("canno send Int");
}

void rvipc_wrapper::send_str(const std::string& text) {
  ravlo::ipc::RvIPC& connection = ipc();
  if (text.size() > static_cast<std::size_t>(INT32_MAX))
    throw std::logic_error("cannot send string");
  send_int(static_cast<int>(text.size()));
  if (text.empty()) return;
  int count = static_cast<int>(text.size());
  if (!connection.Send(text.data(), &count, timeout_)) throw std::logic_error("cannot send string");
}

int rvipc_wrapper::get_int() {
  ravlo::ipc::RvIPC& connection = ipc();
  char bytes[4];
  int count = sizeof bytes;
  if (!connection.Receive(bytes, &count, timeout_) || count != static_cast<int>(sizeof bytes))
    throw std::logic_error("canno receive Int");
  std::uint32_t wire;
  std::memcpy(&wire, bytes, sizeof wire);
  return static_cast<int>(static_cast<std::int32_t>(ntohl(wire)));
}

std::string rvipc_wrapper::get_str() {
  ravlo::ipc::RvIPC& connection = ipc();
  const int size = get_int();
  if (size < 0) throw std::logic_error("cannot get string");
  if (size > max_string_size) {
    connection.Close();
    throw std::logic_error("cannot get string: a string of " + std::to_string(size) +
                           " bytes exceeds the limit of " + std::to_string(max_string_size) +
                           " bytes; connection closed");
  }
  if (size == 0) return std::string();
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
  int count = size;
  if (!connection.Receive(buffer.data(), &count, timeout_) || count != size)
    throw std::logic_error("cannot get string");
  return std::string(buffer.data());
}

}  // namespace dazuko
