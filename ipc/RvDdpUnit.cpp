/*
 * Encodes and decodes the daemon protocol's fields on one connection. Add calls append encoded
 * fields to buffer_, and Push, which PostBuild calls, sends the buffer and empties it. File-backed
 * Add calls push the buffer first so that its fields precede the streamed file bytes. Get calls
 * read each field straight from the transport with no buffering. Sends wait for whatever is left
 * of the shared deadline, while reads go through ReadTime, which throws once a finite deadline has
 * passed. Announced string lengths and list counts above the header's ceilings close the
 * connection.
 */
#include "ipc/RvDdpUnit.h"

#include "base/RvException.h"
#include "base/RvTime.h"
#include "base/RvTimeout.h"
#include "ipc/RvIPC.h"
#include "ipc/detail/log_text.h"
#include "ipc/detail/time_left.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include <arpa/inet.h>
#include <sys/stat.h>

namespace ravlo {
namespace ipc {

using base::RvDeadline;
using base::RvException;
using base::RvParameterError;
using base::RvSystemError;
using base::RvTimeout;
using detail::ErrorText;
using log4cxx::Level;

namespace {

// Size of the big-endian count that prefixes each string and list.
std::size_t const kCountBytes = 4;
// Room reserved for a list's elements up front; larger lists grow as their elements arrive.
std::size_t const kVectorReserveMax = 1024;
// Room taken for a string before any of its bytes arrive. Beyond it the string grows with the
// bytes received, each step at most doubling it, so memory follows what the peer has sent:
// a count announced without its bytes costs this much, not the count.
std::size_t const kStringFirstStep = 64 * 1024;

// Appends the value as four bytes in network order; for example, 3 becomes 00 00 00 03.
void AppendInt32(std::string& buffer, std::uint32_t value) {
  std::uint32_t const wire = htonl(value);
  buffer.append(reinterpret_cast<char const*>(&wire), sizeof wire);
}

}  // namespace

unsigned long long htonl64(unsigned long long value) {
  std::uint32_t const high = static_cast<std::uint32_t>(value >> 32);
  std::uint32_t const low = static_cast<std::uint32_t>(value);
  // The halves change places and each is converted: in memory the high word then goes first.
  return (static_cast<unsigned long long>(htonl(low)) << 32) | htonl(high);
}

// Until SetDeadline the unit waits without limit; until SetTransport every send and receive throws
// RvParameterError.
RvDdpUnit::RvDdpUnit() : deadline_(base::kTimeoutInfinite) {}

RvDdpUnit::~RvDdpUnit() = default;

// Shares ownership of the connection; the reference parameter itself is not modified.
bool RvDdpUnit::SetTransport(boost::shared_ptr<RvIPC>& transport) {
  transport_ = transport;
  return true;
}

boost::shared_ptr<RvIPC> RvDdpUnit::GetTransport() { return transport_; }

bool RvDdpUnit::SetDeadline(RvDeadline const& deadline) {
  deadline_ = deadline;
  return true;
}

// Used by sends, which never throw from here even past the deadline.
RvTimeout RvDdpUnit::Remaining() const { return detail::TimeLeft(deadline_); }

RvTimeout RvDdpUnit::ReadTime(char const* where) const {
  if (deadline_.IsInfinite()) return base::kTimeoutInfinite;
  base::RvTime const now;
  // A deadline equal to now already counts as passed.
  if (!(now < deadline_)) throw base::RvTimedOut(where, deadline_);
  return deadline_ - now;
}

// Only the pending outgoing bytes are dropped; the transport and deadline stay.
bool RvDdpUnit::Clear() {
  buffer_.clear();
  return true;
}

// Holds only what has not been pushed yet, so it is empty right after a Push.
std::string const& RvDdpUnit::Serialize() const { return buffer_; }

bool RvDdpUnit::Push() {
  if (!transport_) throw RvParameterError("DdpUnit::Push", "connection", "null");
  // An empty buffer sends nothing, so PostBuild on a unit whose fields already went out ahead of
  // file data does nothing.
  if (buffer_.empty()) return true;
  if (!transport_->Send(buffer_, Remaining())) throw RvException("Push: Send");
  // Cleared only after a successful send; a failed send throws with the bytes still pending.
  buffer_.clear();
  return true;
}

bool RvDdpUnit::PreBuild() { return true; }
bool RvDdpUnit::PostBuild() { return Push(); }
bool RvDdpUnit::PreParse() { return true; }
bool RvDdpUnit::PostParse() { return true; }
bool RvDdpUnit::BeginSequence(RvDataType) { return true; }
bool RvDdpUnit::EndSequence() { return true; }
bool RvDdpUnit::OpenSequence(RvDataType&) { return true; }

// Travels as a full 32-bit word holding 1 or 0.
bool RvDdpUnit::AddBool(bool value) { return AddInt32(value ? 1u : 0u); }

bool RvDdpUnit::AddInt32(unsigned int value) {
  AppendInt32(buffer_, value);
  return true;
}

bool RvDdpUnit::AddInt64(unsigned long long value) {
  unsigned long long const wire = htonl64(value);
  buffer_.append(reinterpret_cast<char const*>(&wire), sizeof wire);
  return true;
}

bool RvDdpUnit::AddString(std::string const& text) {
  return AddString(text.data(), static_cast<unsigned int>(text.size()));
}

// A string is its byte count followed by its bytes with no terminator, so "abc" becomes 00 00 00
// 03 61 62 63. The reserve lets the two appends grow the buffer at most once.
bool RvDdpUnit::AddString(char const* text, unsigned int count) {
  buffer_.reserve(buffer_.size() + kCountBytes + count);
  AppendInt32(buffer_, count);
  buffer_.append(text, count);
  return true;
}

// A list is its element count followed by each element encoded as a string.
bool RvDdpUnit::AddVector(std::vector<std::string> const& list) {
  if (!AddInt32(static_cast<unsigned int>(list.size()))) return false;
  for (std::string const& element : list) {
    if (!AddString(element)) return false;
  }
  return true;
}

bool RvDdpUnit::AddBuffer(std::string const& bytes) {
  buffer_.append(bytes);
  return true;
}

bool RvDdpUnit::AddBuffer(char const* bytes, unsigned int count) {
  buffer_.append(bytes, count);
  return true;
}

// Copies only the other unit's still-pending bytes.
bool RvDdpUnit::AddUnit(RvPDU const& other) {
  buffer_.append(other.Serialize());
  return true;
}

void RvDdpUnit::SendWholeFile(std::string const& path, char const* where, std::string const& logText) {
  struct stat status;
  int error = 0;
  if (::stat(path.c_str(), &status) != 0) {
    error = errno;
  } else if (status.st_size > INT_MAX) {
    // Sizes travel as 32-bit counts.
    error = EOVERFLOW;
  }
  if (error != 0) {
    RVIPC_LOG(Level::ERROR, logText, " - failed to stat file: ", ErrorText(error));
    throw RvSystemError(std::string(where) + "(" + path + ")", error);
  }
  // The size fits in 32 bits because sizes above INT_MAX were refused above.
  unsigned int const size = static_cast<unsigned int>(status.st_size);
  if (!AddInt32(size)) throw RvException(std::string(where) + ": AddInt32");
  // Push sends the count, and any fields added before it, ahead of the file bytes. It throws on a
  // null transport, so SendFile below never runs without one.
  Push();
  if (!transport_->SendFile(path.c_str(), 0, static_cast<long>(size), Remaining())) {
    throw RvException(std::string(where) + ": SendFile");
  }
}

bool RvDdpUnit::AddFile(std::string const& path, bool local) {
  // Reserves room for the path's count, the path itself and the trailing four-byte size.
  buffer_.reserve(buffer_.size() + path.size() + 8);
  AddString(path);
  if (local) {
    // The peer on the same host opens the file by its path itself.
    if (!AddInt32(0)) throw RvException("AddFile: AddInt32 in local mode");
    return true;
  }
  // Unlike the local case, the four-byte size is followed on the stream by that many file bytes.
  SendWholeFile(path, "AddFile", "AddFile(" + path + " 0)");
  return true;
}

// Uses the same framing as AddString, a count and then the bytes, so a file within
// kDdpMaxStringLength can be read back with GetString.
bool RvDdpUnit::AddStringFromFile(std::string const& path) {
  SendWholeFile(path, "AddStringFromFile", "AddStringFromFile(" + path + ")");
  return true;
}

bool RvDdpUnit::AddBufferFromFile(std::string const& path, unsigned int offset, unsigned int length) {
  // Pending fields go out first. The file's bytes follow with no count, so the reader has to know
  // the length in advance.
  Push();
  return transport_->SendFile(path.c_str(), static_cast<long>(offset), static_cast<long>(length), Remaining());
}

void RvDdpUnit::RefuseAnnounced(std::string const& text) {
  // What follows on the stream cannot be told apart from the rest of the bad field.
  RVIPC_LOG(Level::ERROR, text, " - dropping ", transport_->AsString());
  transport_->Close();
  throw RvException(text);
}

// Any nonzero word reads as true.
bool RvDdpUnit::GetBool() { return GetInt32() != 0; }

unsigned int RvDdpUnit::GetInt32() {
  if (!transport_) throw RvParameterError("DdpUnit::GetInt32", "connection", "null");
  std::uint32_t wire = 0;
  int count = sizeof wire;
  if (!transport_->Receive(reinterpret_cast<char*>(&wire), &count, ReadTime("DdpUnit::GetInt32"))) {
    throw RvException("GetInt32: Receive");
  }
  return ntohl(wire);
}

unsigned long long RvDdpUnit::GetInt64() {
  if (!transport_) throw RvParameterError("DdpUnit::GetInt64", "connection", "null");
  unsigned long long wire = 0;
  int count = sizeof wire;
  if (!transport_->Receive(reinterpret_cast<char*>(&wire), &count, ReadTime("DdpUnit::GetInt64"))) {
    throw RvException("GetInt64: Receive");
  }
  // The same byte swap that AddInt64 applies undoes it.
  return htonl64(wire);
}

std::string RvDdpUnit::GetString() {
  if (!transport_) throw RvParameterError("DdpUnit::GetString", "connection", "null");
  unsigned int const length = GetInt32();
  // The limit is checked before any memory is taken for the string.
  if (length > kDdpMaxStringLength) {
    RefuseAnnounced("RvDdpUnit::GetString: announced length " + std::to_string(length) + " is over the limit of " +
                    std::to_string(kDdpMaxStringLength));
  }
  std::string text;
  std::size_t received = 0;
  while (received < length) {
    // Past the first 64 KiB, each step is at most what has arrived so far. For a length of 200000
    // the steps are 65536, 65536 and 68928, so the string grows to 65536, 131072 and then 200000
    // bytes.
    std::size_t const step = std::min<std::size_t>(length - received, std::max(kStringFirstStep, received));
    text.resize(received + step);
    int count = static_cast<int>(step);
    if (!transport_->Receive(&text[received], &count, ReadTime("DdpUnit::GetString"))) {
      throw RvException("RvDdpUnit::GetString: error in receiving string with length " + std::to_string(length));
    }
    received += step;
  }
  return text;
}

void RvDdpUnit::GetVector(std::vector<std::string>& list) {
  if (!transport_) throw RvParameterError("DdpUnit::GetVector", "connection", "null");
  unsigned int const count = GetInt32();
  // The list is cleared before the check, so a refused list is left empty. An exception from
  // GetString leaves the elements read so far.
  list.clear();
  if (count > kDdpMaxVectorElements) {
    RefuseAnnounced("RvDdpUnit::GetVector: announced count " + std::to_string(count) + " is over the limit of " +
                    std::to_string(kDdpMaxVectorElements));
  }
  // A count of 1000000 reserves 1024 slots, and the rest grow as strings arrive.
  list.reserve(std::min<std::size_t>(count, kVectorReserveMax));
  for (unsigned int i = 0; i < count; ++i) list.push_back(GetString());
}

bool RvDdpUnit::GetBuffer(char* buffer, unsigned int count) {
  std::string const where = "DdpUnit::GetBuffer(" + std::to_string(count) + ")";
  if (!buffer) throw RvParameterError(where, "buffer", "null");
  if (!transport_) throw RvParameterError(where, "connection", "null");
  // The connection counts in int: a larger count would silently read nothing.
  if (count > static_cast<unsigned int>(INT_MAX)) {
    throw RvParameterError(where, "count", std::to_string(count));
  }
  int received = static_cast<int>(count);
  return transport_->Receive(buffer, &received, ReadTime("DdpUnit::GetBuffer"));
}

bool RvDdpUnit::GetBuffer(std::string& bytes) {
  if (!transport_) {
    throw RvParameterError("DdpUnit::GetBuffer(" + std::to_string(bytes.size()) + ")", "connection", "null");
  }
  return transport_->Receive(bytes, ReadTime("DdpUnit::GetBuffer"));
}

std::string const& RvDdpUnit::GetLocalAddressAsString() const {
  if (!transport_) {
    throw RvParameterError("DdpUnit::GetLocalAddressAsString", "connection", "null");
  }
  return transport_->GetLocalAddressAsString();
}

std::string const& RvDdpUnit::GetRemoteAddressAsString() const {
  if (!transport_) {
    throw RvParameterError("DdpUnit::GetRemoteAddressAsString", "connection", "null");
  }
  return transport_->GetRemoteAddressAsString();
}

}  // namespace ipc
}  // namespace ravlo
